/*
 * Runs a TLS WebSocket client on a thread of its own and hands what happens to the main thread as
 * queued events. Connect() starts a Session, whose Run() coroutine resolves, connects, secures,
 * upgrades and then reads; sends and the close request are posted to that thread, where
 * WriteLoop() carries them out. The I/O side pushes events into Shared, and Deliver() later
 * changes the state and calls the callbacks. Shared is held jointly by the socket and its session,
 * so the inbox stays valid while either is alive.
 */
#include "engine/net/WebSocket.h"

// Boost 1.74's awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/NetworkActivity.h"
#include "engine/net/Url.h"
#include "engine/net/WebSocketEvents.h"

namespace engine {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

const char* ToString(WebSocketState state) {
    switch (state) {
        case WebSocketState::Connecting:
            return "Connecting";
        case WebSocketState::Open:
            return "Open";
        case WebSocketState::Closing:
            return "Closing";
        case WebSocketState::Closed:
            return "Closed";
    }
    return "Closed";
}

const char* ToString(WebSocketCloseCode code) {
    switch (code) {
        case WebSocketCloseCode::NotSet:
            return "NotSet";
        case WebSocketCloseCode::Normal:
            return "Normal";
        case WebSocketCloseCode::Away:
            return "Away";
        case WebSocketCloseCode::ProtocolError:
            return "ProtocolError";
        case WebSocketCloseCode::UnsupportedData:
            return "UnsupportedData";
        case WebSocketCloseCode::Undefined:
            return "Undefined";
        case WebSocketCloseCode::NoStatus:
            return "NoStatus";
        case WebSocketCloseCode::Abnormal:
            return "Abnormal";
        case WebSocketCloseCode::InvalidData:
            return "InvalidData";
        case WebSocketCloseCode::PolicyViolation:
            return "PolicyViolation";
        case WebSocketCloseCode::TooBig:
            return "TooBig";
        case WebSocketCloseCode::MandatoryExtension:
            return "MandatoryExtension";
        case WebSocketCloseCode::ServerError:
            return "ServerError";
        case WebSocketCloseCode::TlsHandshakeFailure:
            return "TlsHandshakeFailure";
    }
    return "Undefined";
}

// Between the I/O thread and the main thread: the queued events and the connection's liveness.
struct WebSocket::Shared final : WebSocketEventPump, NetworkActivitySource {
    struct Open {};
    struct Message {
        std::string text;
    };
    struct Error {
        std::string message;
    };
    struct Closed {
        WebSocketCloseCode code;
        std::string reason;
    };
    using Event = std::variant<Open, Message, Error, Closed>;

    WebSocket* owner = nullptr;                     // main thread only; cleared by the owner's destructor
    WebSocketState state = WebSocketState::Closed;  // main thread's view
    // Written on the I/O thread, read on the main thread; it drops as soon as the connection ends,
    // ahead of the Closed event that changes state.
    std::atomic<bool> alive{false};
    std::atomic<std::size_t> unsent{0};  // frames handed to the I/O thread and not yet written
    std::mutex mutex;

    // A connect or close handshake under way, and frames still to go out, keep fast runs waiting.
    std::size_t OperationsInFlight() const override {
        const bool handshaking = state == WebSocketState::Connecting || state == WebSocketState::Closing;
        return (handshaking ? 1 : 0) + unsent.load();
    }
    std::vector<Event> inbox;

    void Push(Event e) {
        std::lock_guard lock(mutex);
        inbox.push_back(std::move(e));
    }

    // Swaps the whole inbox out under the lock and runs the callbacks without it, so the I/O
    // thread can go on pushing and a callback that leads to a Push() does not deadlock. Events
    // pushed meanwhile wait for the next call.
    bool Deliver() override {
        std::vector<Event> events;
        {
            std::lock_guard lock(mutex);
            events.swap(inbox);
        }
        for (auto& e : events) {
            // Checked before each event, since a callback may have destroyed the socket and so
            // cleared owner; the rest of the batch is then dropped.
            if (!owner) return false;
            WebSocket& ws = *owner;
            if (std::holds_alternative<Open>(e)) {
                // Close() may have been called before this event was delivered; the state then
                // stays Closing.
                if (state == WebSocketState::Connecting) state = WebSocketState::Open;
                if (ws.OnOpen) ws.OnOpen();
            } else if (auto* m = std::get_if<Message>(&e)) {
                if (ws.OnMessage) ws.OnMessage(m->text);
            } else if (auto* err = std::get_if<Error>(&e)) {
                if (ws.OnError) ws.OnError(err->message);
            } else if (auto* c = std::get_if<Closed>(&e)) {
                state = WebSocketState::Closed;
                if (ws.OnClose) ws.OnClose(c->code, c->reason);
            }
        }
        return owner != nullptr;
    }
};

namespace {

std::string Describe(const beast::error_code& ec) {
    if (ec.category() == asio::error::get_ssl_category()) {
        std::string text = "TLS error: " + ec.message();
        return text;
    }
    if (ec == beast::error::timeout) return "Connection timed out";
    return ec.message();
}

}  // namespace

// The connection on the I/O thread: one coroutine connects and reads; writes drain a queue.
class WebSocket::Session {
public:
    Session(std::shared_ptr<Shared> shared, Url url, WebSocketOptions options)
        : shared_(std::move(shared)),
          url_(std::move(url)),
          options_(std::move(options)),
          tls_(ssl::context::tls_client),
          ws_(asio::make_strand(ioc_), tls_) {}

    // The posted handler closes the socket on the I/O thread, where the coroutines use it, and
    // stop() makes run() return even with operations pending. If run() had already returned for
    // want of work, the handler is simply left unrun. The join must come before the members are
    // destroyed, because the coroutines reach them through this.
    ~Session() {
        asio::post(ioc_, [this] {
            stopping_ = true;
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(ws_).close();
            // Timers of a failed handshake may still be armed: nothing left here is worth waiting for.
            ioc_.stop();
        });
        if (thread_.joinable()) thread_.join();
    }

    void Start() {
        // Spawned before the thread starts: run() returns at once when the context has no work.
        asio::co_spawn(ws_.get_executor(), Run(), asio::detached);
        thread_ = std::thread([this] { ioc_.run(); });
    }

    bool Send(std::string text) {
        const size_t size = text.size();
        // The main thread adds to the count and the I/O thread only lowers it, so a stale reading
        // can refuse a frame but not overshoot the limit. With a limit of 1000 and 900 queued, 100
        // more bytes pass and 101 are refused.
        if (queuedBytes_.load() + size > options_.maxQueuedSendBytes) return false;
        // Both counters rise before the post; otherwise the writer could subtract first and wrap
        // these unsigned values below zero.
        queuedBytes_ += size;
        ++shared_->unsent;
        asio::post(ws_.get_executor(), [this, t = std::move(text)]() mutable {
            outbox_.push_back(std::move(t));
            StartWriter();
        });
        return true;
    }

    void Close() {
        asio::post(ws_.get_executor(), [this] {
            if (closeRequested_) return;
            closeRequested_ = true;
            if (!open_) {
                // Still connecting: abandon it.
                beast::get_lowest_layer(ws_).close();
                return;
            }
            StartWriter();
        });
    }

private:
    asio::awaitable<void> Run() {
        beast::error_code ec;
        auto token = asio::redirect_error(asio::use_awaitable, ec);
        auto& tcpLayer = beast::get_lowest_layer(ws_);
        const auto deadline =
            std::chrono::milliseconds(static_cast<long long>(options_.connectTimeoutSeconds * 1000));

        if (!InitTls(ec)) {
            Fail("TLS set-up failed: " + ec.message());
            co_return;
        }
        tcp::resolver resolver(ws_.get_executor());
        auto results =
            co_await resolver.async_resolve(url_.host, std::to_string(url_.EffectivePort()), token);
        if (ec) {
            Fail("Could not resolve host: " + ec.message());
            co_return;
        }
        // This one deadline spans both the TCP connect and the TLS handshake; 10 seconds become
        // 10000 ms. The upgrade further down gets the same length afresh.
        tcpLayer.expires_after(deadline);
        co_await tcpLayer.async_connect(results, token);
        if (ec) {
            Fail(Describe(ec));
            co_return;
        }

        // The stream's SSL object copied the context's verify mode when it was made: set it on the stream.
        ws_.next_layer().set_verify_mode(ssl::verify_peer, ec);
        if (ec) {
            Fail("TLS set-up failed: " + ec.message());
            co_return;
        }
        SSL* native = ws_.next_layer().native_handle();
        // Must precede the handshake: the name is checked as part of certificate verification,
        // which happens during it.
        if (!SetPeerName(native)) {
            Fail("TLS set-up failed: bad host name");
            co_return;
        }
        co_await ws_.next_layer().async_handshake(ssl::stream_base::client, token);
        if (ec) {
            const long verify = SSL_get_verify_result(native);
            if (verify != X509_V_OK) {
                Fail(std::string("TLS certificate not trusted: ") + X509_verify_cert_error_string(verify));
                co_return;
            }
            {
                Fail(Describe(ec));
                co_return;
            }
        }

        // From here the WebSocket stream's own timeouts take over. Beast wants the lower layer's
        // timer off, or the old deadline would cut the connection later.
        tcpLayer.expires_never();
        websocket::stream_base::timeout timeouts =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout = deadline;
        ws_.set_option(timeouts);
        ws_.read_message_max(options_.maxMessageBytes);
        // The port is repeated only when the URL names one: "host:8443?k=v" after the scheme gives
        // the Host header "host:8443" and, as the path is empty, the target "/?k=v".
        std::string hostHeader = url_.host;
        if (url_.port != 0) hostHeader += ":" + std::to_string(url_.port);
        std::string target = url_.path.empty() ? "/" : url_.path;
        if (!url_.query.empty()) target += "?" + url_.query;
        websocket::response_type response;
        co_await ws_.async_handshake(response, hostHeader, target, token);
        if (ec) {
            if (response.result_int() != 0 && response.result() != beast::http::status::switching_protocols) {
                Fail("WebSocket upgrade refused: HTTP " + std::to_string(response.result_int()) + " " +
                     std::string(response.reason()));
                co_return;
            }
            {
                Fail(Describe(ec));
                co_return;
            }
        }
        open_ = true;
        // Raised before Open is queued, so that IsAlive() can already be true when OnOpen runs.
        shared_->alive = true;
        shared_->Push(Shared::Open{});
        // A Close() that came during connecting may not have stopped it, for instance while the
        // name was being resolved; it is carried out now.
        if (closeRequested_) StartWriter();

        beast::flat_buffer buffer;
        for (;;) {
            co_await ws_.async_read(buffer, token);
            if (ec) break;
            shared_->Push(Shared::Message{beast::buffers_to_string(buffer.data())});
            // async_read appends to the buffer, so without this the next message would begin with
            // the previous one.
            buffer.consume(buffer.size());
        }
        shared_->alive = false;
        if (closing_) co_return;  // our own close handshake reports the end
        if (ec == websocket::error::closed) {
            const auto& reason = ws_.reason();
            {
                Closed(static_cast<WebSocketCloseCode>(reason.code), std::string(reason.reason.c_str()));
                co_return;
            }
        }
        // An end without a close frame, such as a dropped link or a message over the size limit,
        // is an Error followed by an abnormal close.
        if (!stopping_) shared_->Push(Shared::Error{Describe(ec)});
        Closed(WebSocketCloseCode::Abnormal, "");
    }

    // One writer at a time: Beast allows a single write (or close) in flight beside the read.
    void StartWriter() {
        // The running loop looks at outbox_ again after each write and at closeRequested_ once it
        // is empty, so it also picks up work added since.
        if (writing_) return;
        writing_ = true;
        asio::co_spawn(ws_.get_executor(), WriteLoop(), asio::detached);
    }

    asio::awaitable<void> WriteLoop() {
        beast::error_code ec;
        while (!outbox_.empty() && open_) {
            // Moved into the coroutine's frame, because the bytes must stay in place until the
            // write completes while the deque goes on changing.
            std::string text = std::move(outbox_.front());
            outbox_.pop_front();
            ws_.text(true);
            co_await ws_.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
            queuedBytes_ -= text.size();
            --shared_->unsent;
            if (ec) break;
        }
        // Frames that can no longer go out are taken off both counters. If they stayed counted,
        // the backlog limit would stay used up and OperationsInFlight() would keep fast runs
        // waiting for nothing.
        if (ec || !open_) {
            for (const auto& t : outbox_) queuedBytes_ -= t.size();
            shared_->unsent -= outbox_.size();
            outbox_.clear();
        }
        // Comes after the loop so that frames queued before Close() are sent ahead of the close
        // frame.
        if (closeRequested_ && open_ && !ec) co_await SendClose();
        writing_ = false;
    }

    asio::awaitable<void> SendClose() {
        beast::error_code ec;
        if (closing_) co_return;
        // Set before the wait: closing can make the pending read in Run() fail, and Run() must
        // then leave the report to this method.
        closing_ = true;
        shared_->alive = false;
        co_await ws_.async_close(websocket::close_code::normal,
                                 asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            Closed(WebSocketCloseCode::Abnormal, "");
        } else {
            const auto& reason = ws_.reason();
            // Code 0 means the peer's close frame carried none, which counts as Normal here.
            Closed(reason.code ? static_cast<WebSocketCloseCode>(reason.code) : WebSocketCloseCode::Normal,
                   std::string(reason.reason.c_str()));
        }
    }

    bool InitTls(beast::error_code& ec) {
        tls_.set_verify_mode(ssl::verify_peer, ec);
        if (ec) return false;
        tls_.set_default_verify_paths(ec);
        if (ec) return false;
        if (!options_.extraCaFile.empty()) {
            tls_.load_verify_file(options_.extraCaFile, ec);
            if (ec) {
                // A missing extra certificate only narrows trust to the system store.
                shared_->Push(
                    Shared::Error{"Trusted certificate file could not be read: " + options_.extraCaFile});
                ec = {};
            }
        }
        return true;
    }

    // Ties the certificate to the host. A numeric address is matched against the certificate's IP
    // entries and no server name is sent, since SNI carries DNS names only. For a name, a wildcard
    // has to fill a whole label: "*.a.b" can match, "w*.a.b" cannot. Length 0 lets OpenSSL measure
    // the string itself.
    bool SetPeerName(SSL* native) {
        X509_VERIFY_PARAM* param = SSL_get0_param(native);
        beast::error_code ec;
        asio::ip::make_address(url_.host, ec);
        if (!ec) return X509_VERIFY_PARAM_set1_ip_asc(param, url_.host.c_str()) == 1;
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        return SSL_set_tlsext_host_name(native, url_.host.c_str()) == 1 &&
               X509_VERIFY_PARAM_set1_host(param, url_.host.c_str(), 0) == 1;
    }

    void Fail(std::string message) {
        shared_->alive = false;
        // A failure that follows from our own Close() or destructor is not raised as an error; the
        // Closed event is still queued.
        if (!stopping_ && !closeRequested_) shared_->Push(Shared::Error{std::move(message)});
        Closed(WebSocketCloseCode::Abnormal, "");
    }

    void Closed(WebSocketCloseCode code, std::string reason) {
        // The reader and the writer can both reach the end; the first to do so reports it, so
        // OnClose runs at most once.
        if (reported_) return;
        reported_ = true;
        open_ = false;
        // Nothing more will happen on this connection: release the socket and its timer now.
        beast::get_lowest_layer(ws_).expires_never();
        beast::get_lowest_layer(ws_).close();
        shared_->alive = false;
        shared_->Push(Shared::Closed{code, std::move(reason)});
    }

    std::shared_ptr<Shared> shared_;
    Url url_;
    WebSocketOptions options_;
    // Declared ahead of ws_, whose strand is built on it, and so destroyed after it.
    asio::io_context ioc_;
    ssl::context tls_;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
    std::thread thread_;
    std::deque<std::string> outbox_;  // I/O thread only, like the flags below
    std::atomic<size_t> queuedBytes_{0};
    bool writing_ = false;
    bool open_ = false;
    bool closing_ = false;
    bool closeRequested_ = false;
    bool stopping_ = false;
    bool reported_ = false;  // the close event was queued
};

WebSocket::WebSocket(World& world, std::string url, std::vector<std::string> subProtocols)
    : WebSocket(world, std::move(url), std::move(subProtocols), [&world] {
          WebSocketOptions o;
          o.extraCaFile = Settings::Current(world).voiceServiceCaFile.string();
          return o;
      }()) {}

WebSocket::WebSocket(World& world, std::string url, std::vector<std::string> /*subProtocols*/,
                     WebSocketOptions options)
    : world_(world), url_(std::move(url)), options_(std::move(options)), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

WebSocket::~WebSocket() {
    // Cleared first so that no further event is delivered to this object; what the ending session
    // still pushes stays in the inbox. The reset then waits for the I/O thread to finish.
    shared_->owner = nullptr;
    session_.reset();
}

void WebSocket::Connect() {
    if (session_ || shared_->state != WebSocketState::Closed) return;
    // One connection per object: once closed, a socket is not reopened and a further call does
    // nothing.
    if (connectedOnce_) return;
    connectedOnce_ = true;
    // Set even before the URL is checked, so a refused URL is reported like a failed connection:
    // Error and Closed arrive through Deliver(), not from inside this call.
    shared_->state = WebSocketState::Connecting;
    world_.Service<WebSocketEvents>().Add(shared_);
    world_.Service<NetworkActivity>().Add(std::weak_ptr<const NetworkActivitySource>(shared_));
    auto url = Url::Parse(url_);
    if (!url || url->scheme != "wss" || url->host.empty()) {
        shared_->Push(Shared::Error{"Only wss:// addresses with a host can be opened"});
        shared_->Push(Shared::Closed{WebSocketCloseCode::Abnormal, ""});
        return;
    }
    session_ = std::make_unique<Session>(shared_, std::move(*url), options_);
    session_->Start();
}

WebSocketState WebSocket::State() const {
    return shared_->state;
}

bool WebSocket::IsAlive() const {
    // The state follows the delivered events, alive the connection itself; between a drop and the
    // delivery of its Closed event, only alive shows the loss.
    return shared_->state == WebSocketState::Open && shared_->alive;
}

bool WebSocket::SendText(std::string text) {
    if (shared_->state != WebSocketState::Open || !session_) return false;
    // Taken now, because text has been moved from by the time a refusal is logged.
    const size_t size = text.size();
    if (session_->Send(std::move(text))) {
        if (refusedSends_ > 0)
            Log::Info("WebSocket sends go through again after " + std::to_string(refusedSends_) + " refused");
        refusedSends_ = 0;
        return true;
    }
    // Dropped data is reported once per run of refusals, not once per frame of it.
    if (refusedSends_++ == 0)
        Log::Error("WebSocket send refused: " + std::to_string(size) +
                   " bytes would take the outgoing backlog past " +
                   std::to_string(options_.maxQueuedSendBytes) +
                   " bytes; further refusals are counted until a "
                   "send goes through");
    return false;
}

void WebSocket::Close() {
    if (shared_->state == WebSocketState::Closed || shared_->state == WebSocketState::Closing) return;
    // From here SendText() refuses, while frames already queued can still go out. Closed is
    // reached only when its event is delivered; with no session the URL was refused, and that
    // event is already queued.
    shared_->state = WebSocketState::Closing;
    if (session_) session_->Close();
}

}  // namespace engine

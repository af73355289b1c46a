/*
 * Serves CostumeApi over HTTP with coroutines on a small pool of threads. Start opens the listener
 * and queues Accept, which gives each socket a strand and a Session; a Session reads a head, asks
 * Admit, reads the body if there is one to read, calls Handle and writes the reply. The stopping
 * flag and the connection set, guarded by a mutex, tie the sessions to Stop, which closes those
 * still waiting and joins the threads once the rest have ended. Start and Stop alternate: a second
 * Start needs a Stop before it.
 */
#include "services/CostumeServer.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

namespace costume {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Beast's string view may be a type of its own, so it is rebuilt from pointer and length; the
// characters are not copied.
std::string_view View(beast::string_view v) {
    return {v.data(), v.size()};
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Where a connection is, for Stop: one waiting for (part of) a request is dropped, one being answered
// finishes first.
enum class Phase { Waiting, Answering };

// Lives in the frame of its Session, while the server's set holds only its address. The address is
// good from Register to Unregister, and the phase is touched only on the connection's strand.
struct Connection {
    beast::tcp_stream* stream = nullptr;
    asio::any_io_executor executor;
    Phase phase = Phase::Waiting;
};

}  // namespace

struct CostumeServer::Impl {
    // The api member is declared before config and so is built first, while settings is still
    // whole. The routes are moved into the API, but log is copied, since Log below needs it in
    // config as well.
    Impl(CostumeStore& store, Settings settings)
        : api(store, settings.secretKey, std::move(settings.routes), settings.log),
          config(std::move(settings)) {
        config.secretKey.clear();  // the API keeps only a digest
    }

    // Sessions run on several threads, so the callback may be entered by more than one at a time.
    void Log(const ServiceRequest& req, int status) const {
        // The path only: neither the query string nor any header reaches the log.
        if (config.log) config.log(req.method + " " + req.path + " " + std::to_string(status));
    }

    // Copies everything out of the parser's message, so the result stays valid while the parser
    // goes on to the body. "/a?x=1" becomes "/a"; without a question mark the whole target is
    // kept. Repeated headers stay separate entries in the order received.
    static ServiceRequest HeadOf(const http::request<http::string_body>& message) {
        ServiceRequest req;
        req.method = std::string(View(message.method_string()));
        const std::string_view target = View(message.target());
        req.path = std::string(target.substr(0, target.find('?')));
        for (const auto& field : message)
            req.headers.emplace_back(View(field.name_string()), View(field.value()));
        return req;
    }

    asio::awaitable<void> Write(beast::tcp_stream& stream, const ServiceReply& reply, unsigned version,
                                bool keepAlive, beast::error_code& ec) {
        http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
        res.set(http::field::content_type, reply.contentType);
        // set replaces a field of the same name, so a reply header can override the content type,
        // and a name given twice keeps its last value.
        for (const auto& [name, value] : reply.headers) res.set(name, value);
        res.keep_alive(keepAlive);
        res.body() = reply.body;
        // Must follow the body assignment, because it derives Content-Length from the body.
        res.prepare_payload();
        stream.expires_after(config.writeTimeout);
        co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    }

    // One connection, one straight coroutine: wait for a request, read its head, decide, read its body,
    // answer; again while keep-alive allows.
    asio::awaitable<void> Session(tcp::socket socket) {
        beast::tcp_stream stream(std::move(socket));
        Connection self{&stream, stream.get_executor(), Phase::Waiting};
        // Refused when the server is full or stopping. Returning destroys the stream, which closes
        // the socket without an answer.
        if (!Register(self)) {
            co_return;
        }
        // The cap covers one full head and body plus one read: with the defaults 16384 + 65536 +
        // 4096 = 86016 bytes. It also leaves room for the prepare(4096) below, which throws if it
        // would pass the cap.
        beast::flat_buffer buffer(config.maxHeaderBytes + config.maxBodyBytes + 4096);
        beast::error_code ec;
        for (std::size_t served = 0; !stopping; ++served) {
            self.phase = Phase::Waiting;
            // An idle connection may wait idleTimeout for its next request; once a byte of it is in, the
            // whole head has headerTimeout.
            if (buffer.size() == 0) {
                stream.expires_after(served == 0 ? config.headerTimeout : config.idleTimeout);
                const std::size_t n = co_await stream.async_read_some(
                    buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
                if (ec) break;
                buffer.commit(n);
            }
            // Stop may have come just as that read completed.
            if (stopping) break;
            // A parser handles one message only, hence a new one each round; the buffer is kept
            // because it may hold the start of the next request.
            http::request_parser<http::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(config.maxHeaderBytes));
            // With a lower limit here Beast would refuse a large Content-Length while still
            // reading the head, before Admit could answer 401, 404 or 405.
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // judged after the head
            stream.expires_after(config.headerTimeout);
            co_await http::async_read_header(stream, buffer, parser,
                                             asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                int status = 0;
                // An oversized head gets 431 and a malformed one 400. Timeouts, closed streams and
                // resets keep status 0 and end the connection in silence.
                if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
                    status = 431;
                } else if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
                           ec != asio::error::operation_aborted && ec != asio::error::eof &&
                           ec != asio::error::connection_reset) {
                    status = 400;
                }
                if (status != 0 && !stopping) {
                    self.phase = Phase::Answering;
                    // The head was not fully parsed, so its version cannot be relied on and the
                    // reply is sent as HTTP/1.1.
                    co_await Write(stream, CostumeApi::Failure(status), 11, false, ec);
                }
                break;
            }
            ServiceRequest req = HeadOf(parser.get());
            const unsigned version = parser.get().version();
            // A request without a body is already complete once its head is read.
            const bool hasBody = !parser.is_done();
            CostumeApi::Admission plan = api.Admit(req);

            // With a limit of 1000, the request that finds served at 999 is the thousandth: 1000 <
            // 1000 fails and the connection closes after it.
            bool keepAlive = parser.get().keep_alive() && served + 1 < config.maxRequestsPerConnection;
            std::optional<ServiceReply> reply = std::move(plan.reply);
            if (!reply && hasBody) {
                const auto length = parser.content_length();
                // A declared length over the cap is refused without reading the body; a length
                // equal to the cap is let through.
                if (length && *length > config.maxBodyBytes) {
                    reply = CostumeApi::Failure(413);
                } else {
                    // Such a client holds its body back until told to go on. It is told only now,
                    // after the head and the declared length have passed.
                    if (SameNoCase(View(parser.get()[http::field::expect]), "100-continue")) {
                        http::response<http::empty_body> proceed{http::status::continue_, version};
                        stream.expires_after(config.writeTimeout);
                        co_await http::async_write(stream, proceed,
                                                   asio::redirect_error(asio::use_awaitable, ec));
                        if (ec) break;
                    }
                    // Counted as it arrives: a chunked body fails here as soon as it passes the cap.
                    parser.body_limit(config.maxBodyBytes);
                    stream.expires_after(config.bodyTimeout);
                    co_await http::async_read(stream, buffer, parser,
                                              asio::redirect_error(asio::use_awaitable, ec));
                    if (ec == http::error::body_limit) {
                        reply = CostumeApi::Failure(413);
                    } else if (ec == beast::error::timeout || ec == asio::error::operation_aborted ||
                               (ec && stopping)) {
                        Log(req, 408);
                        break;  // the stream is closed; nobody to answer
                    } else if (ec) {
                        if (ec == http::error::end_of_stream || ec == asio::error::eof ||
                            ec == asio::error::connection_reset)
                            break;
                        reply = CostumeApi::Failure(400);
                    }
                    if (reply) {
                        // After a failed body read it is unknown where the next request would
                        // begin, so the connection cannot be reused.
                        keepAlive = false;
                    } else {
                        req.body = std::move(parser.get().body());
                    }
                }
            }
            // A body left unread would be taken for the next request.
            if (reply && !parser.is_done()) keepAlive = false;

            // Set before the handler runs, so that a close posted by Stop, which can run on this
            // strand only once the Session suspends, finds Answering and lets the reply go out.
            self.phase = Phase::Answering;
            if (!reply) reply = api.Handle(plan, req);
            Log(req, reply->status);
            if (stopping) keepAlive = false;
            co_await Write(stream, *reply, version, keepAlive, ec);
            if (ec || !keepAlive) break;
        }
        // Must come before the stream goes away: once the address is out of the set, a close
        // posted by Stop no longer touches it.
        Unregister(self);
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.close();
    }

    asio::awaitable<void> Accept() {
        for (;;) {
            beast::error_code ec;
            // Each socket gets its own strand, so the steps of one Session and the close from Stop
            // never overlap, whichever threads run them.
            tcp::socket socket = co_await acceptor->async_accept(
                asio::make_strand(*io), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (!acceptor->is_open() || stopping) co_return;
                // A connection that went away before it was taken, or out of descriptors: then a short
                // pause, so the loop does not spin while connections are full.
                if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
                    asio::steady_timer pause(co_await asio::this_coro::executor,
                                             std::chrono::milliseconds(50));
                    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                }
                continue;
            }
            // Fetched in a statement of its own because the next call moves the socket, and the
            // order in which arguments are evaluated is not fixed.
            auto executor = socket.get_executor();
            asio::co_spawn(executor, Session(std::move(socket)), asio::detached);
        }
    }

    bool Register(Connection& c) {
        std::lock_guard lock(connectionsMutex);
        // Stop sets stopping before it takes this mutex. A new connection is therefore either in
        // the set when Stop walks it or sees the flag here and is refused.
        if (stopping || connections.size() >= config.maxConnections) return false;
        connections.insert(&c);
        return true;
    }

    void Unregister(Connection& c) {
        std::lock_guard lock(connectionsMutex);
        connections.erase(&c);
    }

    CostumeApi api;
    Settings config;

    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    std::mutex connectionsMutex;
    std::unordered_set<Connection*> connections;
};

CostumeServer::CostumeServer(CostumeStore& store, Settings settings) {
    if (settings.secretKey.empty()) throw std::invalid_argument("costume server: the secret key is empty");
    impl_ = std::make_unique<Impl>(store, std::move(settings));
}

CostumeServer::~CostumeServer() {
    Stop();
}

int CostumeServer::Start(const std::string& host, int port) {
    if (impl_->io) throw std::logic_error("costume server: already started");
    const std::string where = host + ":" + std::to_string(port);
    if (port < 0 || port > 65535) throw std::runtime_error("costume server: invalid port in " + where);

    // Everything is built in locals, so a failure leaves impl_ untouched and Start can be tried
    // again.
    auto io = std::make_unique<asio::io_context>();
    auto acceptor = std::make_unique<tcp::acceptor>(*io);
    beast::error_code ec;
    // Takes a numeric address only; a name such as "localhost" is not resolved and ends in the
    // error below.
    const auto address = asio::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("costume server: cannot listen on " + where);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    // Address reuse keeps restarts quick; no port sharing, so a taken port stays an error.
    acceptor->open(endpoint.protocol(), ec);
    // Each step runs only if the one before succeeded, which keeps the first error for the check
    // at the end. Address reuse has to be set before bind to have an effect.
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("costume server: cannot listen on " + where);
    const int bound = acceptor->local_endpoint().port();

    impl_->stopping = false;
    impl_->io = std::move(io);
    impl_->acceptor = std::move(acceptor);
    // Queued before the threads start, because run() returns at once when the context has no work.
    asio::co_spawn(impl_->acceptor->get_executor(), impl_->Accept(), asio::detached);
    unsigned threads = impl_->config.ioThreads;
    // hardware_concurrency may report 0, which becomes 2 here; 3 stays 3 and 16 becomes 4. A
    // number given in the settings is used as it is.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    for (unsigned i = 0; i < threads; ++i) impl_->threads.emplace_back([io = impl_->io.get()] { io->run(); });
    impl_->running = true;
    return bound;
}

// Does nothing when not started. It joins the I/O threads, so it must not be called from one of
// them, for example from a handler or the log callback.
void CostumeServer::Stop() {
    if (!impl_->io) return;
    impl_->stopping = true;
    asio::post(impl_->acceptor->get_executor(), [acceptor = impl_->acceptor.get()] {
        beast::error_code ignored;
        acceptor->close(ignored);
    });
    {
        std::lock_guard lock(impl_->connectionsMutex);
        // The mutex keeps each entry alive while its executor is read. By the time the posted
        // close runs the connection may be gone, so the address is looked up again before it is
        // used.
        for (Connection* c : impl_->connections) {
            // On the connection's own strand, where its phase is written.
            asio::post(c->executor, [impl = impl_.get(), c] {
                std::lock_guard inner(impl->connectionsMutex);
                // Closed, not cancelled: a cancel misses a read whose bytes are in already (Asio reads them
                // at once, so the read is not pending), and the next read would wait out the head time.
                if (impl->connections.count(c) && c->phase == Phase::Waiting) c->stream->close();
            });
        }
    }
    // The context is not stopped by force: the threads return when the last session has ended.
    // They use io, the acceptor and impl_ through plain pointers, so the resets must wait for the
    // joins.
    for (std::thread& t : impl_->threads) t.join();
    impl_->threads.clear();
    impl_->running = false;
    impl_->acceptor.reset();
    impl_->io.reset();
}

bool CostumeServer::IsRunning() const {
    // Stays true while Stop is still waiting for requests in progress.
    return impl_->running;
}

}  // namespace costume

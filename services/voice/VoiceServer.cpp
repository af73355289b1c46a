/*
 * Accepts TLS connections, checks each HTTP request before the WebSocket upgrade, then answers the
 * text frames of every connection with the messages its own Conversation calls for. Start binds,
 * spawns the accept loop and lets two threads run the io_context; each accepted socket gets its
 * own strand. The mutex guards the counters, the number of taken slots and the table of live
 * sessions, while the two flags that table points to have no lock and belong to the session's
 * strand. CloseAll posts to those strands and either starts the close itself or leaves it to the
 * session, because a close must not overlap a write.
 */
#include "services/voice/VoiceServer.h"

// Boost 1.74's awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <openssl/crypto.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "services/voice/Speech.h"

namespace voicesvc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

// The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides. Its
// running time does not depend on where the bytes differ, so the time of an answer does not show
// how much of a key matched.
bool SameSecret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Gives -1 for anything but a hex digit; Decode relies on that to tell a real escape from a stray
// percent sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes query encoding: "a%2Fb+c" becomes "a/b c", since 2 * 16 + 15 = 47 is '/'. An incomplete
// or malformed escape is no error: in "100%" or "%zz" the percent sign is copied and the
// characters after it are handled as ordinary ones.
std::string Decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            // Skips the two digits; the loop's own ++i steps over the percent sign.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The first value of each query key.
std::unordered_map<std::string, std::string> ParseQuery(std::string_view query) {
    std::unordered_map<std::string, std::string> out;
    // Takes one pair off the front per round. "a=1&b&a=2" gives a = "1" and b = "": a key without
    // '=' has an empty value, and an empty pair, as in "&&", adds an empty key.
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t eq = pair.find('=');
        // Decoding comes after the splitting, so an escaped '&' or '=' (%26, %3D) stays part of
        // its key or value.
        std::string key = Decode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1));
        // try_emplace leaves an existing entry alone, which is what makes the first of two equal
        // keys win.
        out.try_emplace(std::move(key), std::move(value));
    }
    return out;
}

using Stream = beast::ssl_stream<beast::tcp_stream>;
using Ws = websocket::stream<Stream>;

}  // namespace

struct VoiceServer::Impl {
    VoiceServerOptions options;
    asio::io_context ioc;
    ssl::context tls{ssl::context::tls_server};
    tcp::acceptor acceptor{ioc};
    asio::thread_pool speech{1};
    std::vector<std::thread> threads;
    mutable std::mutex mutex;
    VoiceServerStats stats;
    // Slots taken, from the passed credential check to the end of the session. It can exceed
    // live.size() for a moment, because a slot is taken before the session is listed.
    int active = 0;
    // Ids only grow and are not reused, so a lookup by id in CloseAll cannot find a later session
    // in place of an ended one.
    int nextId = 1;
    // Pointers to locals of a running Session, not owned. Follow them only on that session's
    // strand and only while its entry is still found in `live`; the flags are plain bools and have
    // no other protection.
    struct Live {
        Ws* ws = nullptr;
        bool* closeRequested = nullptr;
        bool* writing = nullptr;
    };
    std::unordered_map<int, Live> live;
    bool started = false;

    // Without a callback the line is dropped. Sessions on both server threads may call it at the
    // same moment, so the callback must do its own locking; it is called with the mutex free.
    void Log(const std::string& line) {
        if (options.log) options.log(line);
    }

    // Runs f with the mutex held. The mutex is not recursive, so f must not call anything that
    // locks it again, such as Stats.
    template <class F>
    void WithStats(F f) {
        std::lock_guard lock(mutex);
        f(stats);
    }

    asio::awaitable<void> Listen() {
        for (;;) {
            beast::error_code ec;
            // The strand keeps this connection's handlers from running at the same time although
            // two threads serve the io_context.
            tcp::socket socket(asio::make_strand(ioc));
            co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
            // redirect_error puts a failure into ec instead of throwing. One failed accept must
            // not end the service, so the loop goes on unless the acceptor itself has been closed.
            if (ec) {
                if (!acceptor.is_open()) co_return;
                continue;
            }
            // Detached, so a slow handshake on one connection does not hold up the next accept.
            asio::co_spawn(socket.get_executor(), Session(std::move(socket)), asio::detached);
        }
    }

    // Answers with ordinary HTTP over the TLS stream, which works only before the WebSocket
    // accept. `why` is taken by value so that the coroutine keeps its own text across its awaits;
    // the stream belongs to the Session that awaits this.
    asio::awaitable<void> Refuse(Stream& stream, unsigned version, http::status status, std::string why) {
        // Counts every refusal, including the 400 for a request that asks for no upgrade.
        WithStats([](VoiceServerStats& s) { ++s.refused; });
        Log("upgrade refused: " + std::to_string(static_cast<int>(status)) + " " + why);
        http::response<http::string_body> res{status, version};
        res.set(http::field::content_type, "text/plain");
        res.keep_alive(false);
        res.body() = why + "\n";
        // Derives Content-Length from the body, so it has to follow the body's assignment.
        res.prepare_payload();
        beast::error_code ec;
        co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
        // Errors of the write and of the TLS shutdown are ignored: the session ends after a
        // refusal either way.
        co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
    }

    asio::awaitable<void> Session(tcp::socket socket) {
        beast::error_code ec;
        // The token refers to ec, and each await that uses it overwrites ec, so the result has to
        // be tested before the next one.
        auto token = asio::redirect_error(asio::use_awaitable, ec);
        Ws ws(std::move(socket), tls);
        Stream& stream = ws.next_layer();
        // One deadline for the handshake, the request and a possible refusal together: the ten
        // seconds are not restarted between these steps.
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
        co_await stream.async_handshake(ssl::stream_base::server, token);
        if (ec) co_return;

        beast::flat_buffer buffer;
        // The request is read here, not by the WebSocket layer, so that a wrong path or key can
        // get its own HTTP status. A header above 8192 bytes or a request with a body fails the
        // read, and the session ends without an answer.
        http::request_parser<http::empty_body> parser;
        parser.header_limit(8192);
        co_await http::async_read(stream, buffer, parser, token);
        if (ec) co_return;
        http::request<http::empty_body> req = parser.release();
        // The views into the target stay valid because req lives, unchanged, in this coroutine's
        // frame.
        const std::string_view target(req.target().data(), req.target().size());
        const size_t q = target.find('?');
        const std::string_view path = target.substr(0, q);
        const auto query =
            ParseQuery(q == std::string_view::npos ? std::string_view() : target.substr(q + 1));
        if (!websocket::is_upgrade(req)) {
            co_await Refuse(stream, req.version(), http::status::bad_request, "WebSocket upgrade expected");
            co_return;
        }
        if (path != "/v0/evi/chat") {
            co_await Refuse(stream, req.version(), http::status::not_found, "Unknown path");
            co_return;
        }
        auto key = query.find("api_key");
        auto config = query.find("config_id");
        // A missing and a wrong value get the same 401, so the answer does not tell which of the
        // two failed. This comes before the connection cap, so a caller with wrong credentials
        // takes no slot.
        if (key == query.end() || config == query.end() || !SameSecret(key->second, options.apiKey) ||
            !SameSecret(config->second, options.configId)) {
            co_await Refuse(stream, req.version(), http::status::unauthorized, "Wrong api_key or config_id");
            co_return;
        }
        int id = 0;
        {
            // Test and increment share one lock; otherwise two sessions could both take the last
            // slot. With maxConnections 8 and 8 active, id becomes -1 and the count stays, so the
            // refusal has nothing to give back.
            std::lock_guard lock(mutex);
            if (active >= options.maxConnections)
                id = -1;
            else {
                ++active;
                id = nextId++;
            }
        }
        if (id < 0) {
            co_await Refuse(stream, req.version(), http::status::service_unavailable, "Too many connections");
            co_return;
        }

        // From here the WebSocket layer keeps the time; the TCP stream's deadline would otherwise
        // still run and cut the connection after ten seconds.
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(10);
        // Converted to milliseconds so that fractions count: 1.5 s becomes 1500 ms.
        timeouts.idle_timeout = std::chrono::milliseconds(static_cast<long long>(options.idleSeconds * 1000));
        // With pings off, nothing is sent to draw a sign of life from a quiet client, so
        // idle_timeout ends the connection.
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        // A larger message fails the read and ends the session; it gets no error message of the
        // protocol.
        ws.read_message_max(options.maxFrameBytes);
        // Listed before the accept: the client may see the upgrade answer (and ask for CloseAll) before this
        // coroutine resumes. A close asked for meanwhile waits for the accept, as it waits for any write.
        bool closeRequested = false;
        bool writing = true;
        {
            std::lock_guard lock(mutex);
            live[id] = Live{&ws, &closeRequested, &writing};
        }
        co_await ws.async_accept(req, token);
        writing = false;
        // A failed upgrade gives back both the table entry and the slot, and counts neither as a
        // connection nor as refused.
        if (ec) {
            std::lock_guard lock(mutex);
            live.erase(id);
            --active;
            co_return;
        }
        WithStats([](VoiceServerStats& s) { ++s.connections; });
        Log("connection " + std::to_string(id) + " opened");
        // Carries out a close asked for during the accept. The loop is still entered: its first
        // read then fails and leads to the common cleanup.
        if (closeRequested) co_await ws.async_close(websocket::close_code::normal, token);

        Conversation conversation(options.conversation);
        beast::flat_buffer frame;
        for (;;) {
            // async_read appends to the buffer, so the previous message has to be removed first.
            frame.consume(frame.size());
            co_await ws.async_read(frame, token);
            if (ec) break;
            // All answers to one frame are collected here and sent together further down, so
            // nothing goes out until the whole frame is handled.
            std::vector<std::string> replies;
            if (!ws.got_text()) {
                replies.push_back(ErrorMessage("E0100", "binary_frame", "Messages must be text frames"));
                WithStats([](VoiceServerStats& s) { ++s.errors; });
            } else {
                const std::string text = beast::buffers_to_string(frame.data());
                FrameOutcome outcome = conversation.HandleFrame(text);
                if (outcome.error) {
                    replies.push_back(*outcome.error);
                    WithStats([](VoiceServerStats& s) { ++s.errors; });
                    Log("frame refused: " + *outcome.error);
                }
                if (outcome.audio) {
                    WithStats([&](VoiceServerStats& s) {
                        ++s.audioInputs;
                        s.secondsReceived += outcome.seconds;
                        if (outcome.wav) ++s.wavChunks;
                        // Counts chunks of exactly one second: 16000 samples at 16000 Hz on one
                        // channel. The same number of samples in stereo or at another rate counts
                        // only as a WAV chunk.
                        if (outcome.wav && outcome.wavInfo.sampleRate == 16000 &&
                            outcome.wavInfo.channels == 1 && outcome.samples == 16000)
                            ++s.wavChunksOf16000;
                    });
                    Log("audio_input " + std::to_string(conversation.audioInputs()) +
                        (outcome.wav ? ": WAV " + std::to_string(outcome.wavInfo.sampleRate) + " Hz, " +
                                           std::to_string(outcome.samples) + " samples"
                                     : ": " + std::to_string(outcome.samples) + " samples without header"));
                }
                // The client gets the replies in this order: user message, assistant message, one
                // audio output per spoken piece numbered from 0, assistant end. An utterance with
                // two pieces thus gives five messages.
                for (const Utterance& u : outcome.utterances) {
                    WithStats([](VoiceServerStats& s) { ++s.utterances; });
                    Log("utterance " + std::to_string(u.index) + ": replying \"" + u.replyText + "\"");
                    replies.push_back(UserMessage(u));
                    replies.push_back(AssistantMessage(u));
                    for (size_t k = 0; k < u.spoken.size(); ++k) {
                        // Synthesis takes a while: off this connection's strand, then back.
                        co_await asio::post(speech, asio::use_awaitable);
                        SpeechAudio audio = Speak(u.spoken[k]);
                        co_await asio::post(ws.get_executor(), asio::use_awaitable);
                        if (audio.samples.empty()) {
                            Log("espeak-ng is not usable: the reply's audio is silence");
                            // Half a second of zeros, for example 11025 samples at 22050 Hz, so
                            // the client still gets an audio output for this piece.
                            audio.samples.assign(static_cast<size_t>(audio.sampleRate / 2), 0);
                        }
                        replies.push_back(AudioOutputMessage(u, static_cast<int>(k),
                                                             MakeWav(audio.samples, audio.sampleRate)));
                    }
                    replies.push_back(AssistantEnd());
                }
            }
            // Beast allows one write at a time, and a close frame is a write too. While this is
            // set, CloseAll only leaves its request.
            writing = true;
            for (const std::string& r : replies) {
                ws.text(true);
                // asio::buffer does not copy the text; `replies` keeps it alive until the write
                // completes.
                co_await ws.async_write(asio::buffer(r), token);
                // Leaves only the inner loop, hence the second test of ec below.
                if (ec) break;
            }
            writing = false;
            if (ec) break;
            // Checked after the last reply, so a close asked for during the writes does not cut
            // the answer short.
            if (closeRequested) {
                co_await ws.async_close(websocket::close_code::normal, token);
                // The read that follows ends with the peer's answer.
            }
        }
        {
            // Every break of the loop ends here, be it the client's close, the idle timeout, an
            // oversized message or a failed write, so the slot is given back once.
            std::lock_guard lock(mutex);
            live.erase(id);
            --active;
        }
        Log("connection " + std::to_string(id) + " closed after " +
            std::to_string(conversation.audioInputs()) + " audio inputs, " +
            std::to_string(conversation.secondsReceived()) + " s");
    }
};

// Only stores the options; files and sockets are not touched before Start.
VoiceServer::VoiceServer(VoiceServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

// The threads use the members of Impl, so they must be joined before it is destroyed.
VoiceServer::~VoiceServer() {
    Stop();
}

// Steps run only while ec is clear, so the exception carries the first failure. Threads start
// last: when this throws there is nothing to join, and `started` is still false, which makes Stop
// return at once.
int VoiceServer::Start() {
    Impl& m = *impl_;
    beast::error_code ec;
    // Leaves TLS 1.2 and newer.
    m.tls.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                      ssl::context::no_tlsv1_1);
    m.tls.use_certificate_chain_file(m.options.certificateFile.string(), ec);
    if (!ec) m.tls.use_private_key_file(m.options.keyFile.string(), ssl::context::pem, ec);
    if (ec) throw std::runtime_error("TLS identity could not be loaded: " + ec.message());
    const tcp::endpoint endpoint(asio::ip::make_address(m.options.host, ec),
                                 static_cast<unsigned short>(m.options.port));
    if (ec) throw std::runtime_error("bad listen address " + m.options.host);
    m.acceptor.open(endpoint.protocol(), ec);
    // Has to come before bind; it lets a restarted service take its port while old connections are
    // still in TIME_WAIT.
    if (!ec) m.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) m.acceptor.bind(endpoint, ec);
    if (!ec) m.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + m.options.host + ":" + std::to_string(m.options.port) +
                                 ": " + ec.message());
    // Asked of the socket because options.port may be 0, where the system picks the number.
    const int port = m.acceptor.local_endpoint().port();
    // Spawned before the threads start: run() returns when it finds no work, and the waiting
    // accept is what keeps it busy.
    asio::co_spawn(m.ioc, m.Listen(), asio::detached);
    for (int i = 0; i < 2; ++i) m.threads.emplace_back([&m] { m.ioc.run(); });
    m.started = true;
    return port;
}

void VoiceServer::Stop() {
    Impl& m = *impl_;
    // Makes a second call harmless, such as the destructor's after an explicit Stop. It must not
    // be called from the log callback, which runs on a server thread: that thread would then join
    // itself.
    if (!m.started) return;
    m.started = false;
    asio::post(m.ioc, [&m] {
        beast::error_code ec;
        m.acceptor.close(ec);
    });
    // Lets both run() calls return without waiting for open sessions, so the joins below do not
    // depend on what clients do.
    m.ioc.stop();
    for (auto& t : m.threads) t.join();
    m.threads.clear();
    m.speech.join();
}

VoiceServerStats VoiceServer::Stats() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stats;
}

void VoiceServer::CloseAll() {
    Impl& m = *impl_;
    // The sessions are copied under the lock and posted to after it is released, since the posted
    // work takes the same mutex.
    std::vector<std::pair<int, Impl::Live>> targets;
    {
        std::lock_guard lock(m.mutex);
        for (auto& [id, l] : m.live) targets.emplace_back(id, l);
    }
    for (const auto& [id, target] : targets) {
        // Runs on the session's strand, where the session also leaves `live`: still there means still alive.
        asio::post(target.ws->get_executor(), [&m, id = id] {
            Impl::Live l;
            {
                std::lock_guard lock(m.mutex);
                auto it = m.live.find(id);
                if (it == m.live.end()) return;
                l = it->second;
            }
            // A second CloseAll finds the flag set, so a connection is asked to close, and
            // counted, once.
            if (*l.closeRequested) return;
            *l.closeRequested = true;
            {
                std::lock_guard lock(m.mutex);
                // Counted when the close is requested, even if the session has yet to finish its
                // writes.
                ++m.stats.closedByService;
            }
            if (*l.writing) return;  // the session closes after its write
            // No write is running, and Beast allows a close beside a pending read. That read then
            // fails, and the session leaves through its own cleanup.
            asio::co_spawn(
                l.ws->get_executor(),
                [ws = l.ws]() -> asio::awaitable<void> {
                    beast::error_code ec;
                    co_await ws->async_close(websocket::close_code::normal,
                                             asio::redirect_error(asio::use_awaitable, ec));
                },
                asio::detached);
        });
    }
}

}  // namespace voicesvc

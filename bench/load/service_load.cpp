// service_load: hostile and heavy clients against a costume service on loopback, with figures.
//
//   service_load --port P [--pid PID] [--token T] [--key K] [--scenario body|drip|keepalive|all]
//                [--seconds S] [--drippers N] [--clients N]
//
// body       100 MB sent chunked with credentials, and 100 MB (Content-Length) without: the status, how
//            much the service took before it answered, and its peak resident memory (with --pid).
// drip       N clients (50) each send one byte of a request head every 3 s while one normal client sends
//            requests one after the other for S seconds: latency percentiles and failures of the normal ones.
// keepalive  N keep-alive clients (200) each alternate a balance GET and a +1 wallet POST for S seconds:
//            latency percentiles, failures, and acknowledged wallet writes against what the store holds.
//
// Loopback only; every scenario stops by itself (time and count bounded).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Holds one run's settings. main fills it from the command line, and the scenarios then read it
// without changing it. A pid of 0 means no process was named, so the peak memory prints as -1.
struct Options {
    int port = 8787;
    int pid = 0;
    std::string token = "demo-user-token";
    std::string key = "demo-secret-key";
    std::string scenario = "all";
    int seconds = 20;
    int drippers = 50;
    int clients = 200;
};

// One blocking TCP connection to the loopback service, with just enough HTTP to send bytes and
// take responses in order. A failed poll for writing, a failed send, or a receive that ends or
// fails clears ok_, and nothing sets it again: callers replace the object instead of reusing it.
class Connection {
public:
    // Connects at once and doesn't throw on failure: the outcome is in ok(), and Send on an
    // unconnected object returns false without touching the socket.
    explicit Connection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        // Without this, the kernel may hold small writes back to merge them, and the drip scenario
        // depends on single bytes leaving one at a time.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() { ::close(fd_); }
    // A copy would close the same descriptor twice. Declaring these also rules out moving, which
    // is why connections that get replaced are held through unique_ptr.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return ok_; }

    // Sends everything or fails. `wait` bounds each wait for buffer space, not the whole call, so
    // a peer that keeps draining slowly can stretch a large send well past it.
    bool Send(std::string_view bytes, std::chrono::milliseconds wait = 2000ms) {
        while (ok_ && !bytes.empty()) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0 || (p.revents & (POLLERR | POLLHUP)))
                return ok_ = false;
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would end the process. MSG_DONTWAIT makes a send larger than the free buffer space
            // take what fits, so the only waiting is in the poll above, where it is bounded.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) return ok_ = false;
            sent += static_cast<std::uint64_t>(n);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return ok_;
    }
    // Looks without waiting or consuming anything. A connection closed by the peer also counts as
    // readable, so true means that Receive has something to find out, not that a response has
    // come.
    bool Readable() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // One response: its status (0 when none came within `limit`) and body.
    int Receive(std::string* body, std::chrono::milliseconds limit = 10000ms) {
        // One deadline covers head and body together, so a response trickling in can't restart the
        // limit with each piece.
        const auto deadline = Clock::now() + limit;
        std::size_t headEnd;
        while ((headEnd = in_.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill(deadline)) return 0;
        }
        const std::string head = in_.substr(0, headEnd);
        std::size_t length = 0;
        // Both spellings are 16 characters long with the colon and space, so the same offset lands
        // on the first digit for either.
        for (const char* name : {"Content-Length: ", "content-length: "}) {
            const std::size_t at = head.find(name);
            if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
        }
        // The 4 is the blank line's "\r\n\r\n". With a head of 100 bytes and a length of 20, the
        // response is complete once 124 bytes are buffered.
        while (in_.size() < headEnd + 4 + length) {
            if (!Fill(deadline)) return 0;
        }
        if (head.find("Connection: close") != std::string::npos ||
            head.find("connection: close") != std::string::npos)
            closing = true;
        if (body) *body = in_.substr(headEnd + 4, length);
        // Removes just this response. Bytes already read beyond it stay buffered and begin the
        // next Receive.
        in_.erase(0, headEnd + 4 + length);
        // The status code follows the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200.
        // A head too short to hold a code gives 0, the same as no response.
        return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
    }
    std::uint64_t sent = 0;
    bool closing = false;  // the last response said it closes the connection

private:
    // Appends whatever arrives next to in_, up to 16 KiB. Running out of time returns false but
    // leaves ok_ set, while an end of stream or an error clears it. After a timeout the late
    // response could still arrive, so the connection must not be used for another request.
    bool Fill(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return ok_ = false;
        in_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool ok_ = false;
    std::string in_;
};

// Builds a complete request as one string. A non-empty `extra` replaces the default content
// headers of a POST, so its caller must say how the body is framed; that lets the body scenario
// announce 100 MB while passing an empty body here.
std::string Request(const Options& o, const std::string& method, const std::string& path,
                    const std::string& body, bool credentials = true, const std::string& extra = "") {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (credentials) r += "Authorization: Bearer " + o.token + "\r\nSecretKey: " + o.key + "\r\n";
    if (method == "POST" && extra.empty())
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + extra + "\r\n" + body;
}

// Reads the kernel's high-water mark of resident memory, in KiB, or -1 without a pid or a readable
// entry. The mark covers the process's life so far, so a later figure includes the peaks of
// earlier cases.
long PeakRssKiB(int pid) {
    if (pid <= 0) return -1;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct Percentiles {
    double p50 = 0, p90 = 0, p99 = 0, max = 0;
};

// Takes the samples by value because it sorts them. With no samples every figure stays 0.
Percentiles Of(std::vector<double> ms) {
    Percentiles p;
    if (ms.empty()) return p;
    std::sort(ms.begin(), ms.end());
    // Picks an actual sample without interpolating: of 200 samples, p99 is index 198 and p50 index
    // 100. The min keeps the index inside the vector for any q up to 1.
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
    };
    p.p50 = at(0.50);
    p.p90 = at(0.90);
    p.p99 = at(0.99);
    p.max = ms.back();
    return p;
}

// Reads the balance over a connection of its own. An empty result means it couldn't be read, which
// keeps a failure apart from a balance of 0.
std::optional<long> Coins(const Options& o) {
    Connection c(o.port);
    std::string body;
    if (!c.ok() || !c.Send(Request(o, "GET", "/api/bexo-ingame/balance", "")) || c.Receive(&body) != 200)
        return std::nullopt;
    const std::size_t at = body.find("\"currency_value\":");
    if (at == std::string::npos) return std::nullopt;
    // Skips the 17 characters of the quoted name and its colon; atol passes over any space before
    // the number.
    return std::atol(body.c_str() + at + 17);
}

void Body(const Options& o) {
    const std::uint64_t total = 100ull * 1000 * 1000;
    struct Case {
        const char* label;
        bool credentials, chunked;
    };
    for (const Case& c : {Case{"100 MB chunked, with credentials", true, true},
                          Case{"100 MB Content-Length, without credentials", false, false}}) {
        Connection conn(o.port);
        const std::string head =
            Request(o, "POST", "/api/bexo-ingame/update-wallet-balance", "", c.credentials,
                    c.chunked ? "Transfer-Encoding: chunked\r\n"
                              : "Content-Length: " + std::to_string(total) + "\r\n");
        conn.Send(head);
        // A service that answers on the head alone has done so by now.
        for (int i = 0; i < 50 && !conn.Readable(); ++i) std::this_thread::sleep_for(10ms);
        const std::string piece(64 * 1024, ' ');
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        const std::string chunk = std::string(size) + piece + "\r\n";
        const auto start = Clock::now();
        std::uint64_t body = 0;
        // Stops as soon as the service answers or hangs up, so `body` shows how much was sent
        // before then. The 60 s bound ends the case if the service keeps reading slowly without
        // answering.
        while (body < total && conn.ok() && !conn.Readable() && Clock::now() - start < 60s) {
            // In the chunked case each piece goes out as "10000\r\n" (65536 in hex), the 64 KiB
            // and a closing "\r\n"; only the 64 KiB are counted as body.
            if (!conn.Send(c.chunked ? chunk : piece, 1000ms)) break;
            body += piece.size();
        }
        const int status = conn.Receive(nullptr, 10000ms);
        std::printf(
            "body  %-44s status %d, answered after %.1f MB of body left the client (socket buffers "
            "included); service peak RSS %ld KiB\n",
            c.label, status, static_cast<double>(body) / 1e6, PeakRssKiB(o.pid));
    }
}

// One thread feeds all the slow connections while this one measures a normal client. Once that
// thread starts, it alone touches `drips`; the two share just the atomics.
void Drip(const Options& o) {
    std::vector<std::unique_ptr<Connection>> drips;
    for (int i = 0; i < o.drippers; ++i) drips.push_back(std::make_unique<Connection>(o.port));
    std::atomic<bool> done{false};
    std::atomic<int> reconnects{0};
    std::thread dripper([&] {
        const std::string head = Request(o, "GET", "/api/bexo-ingame/balance", "");
        std::vector<std::size_t> at(drips.size(), 0);
        while (!done) {
            for (std::size_t i = 0; i < drips.size(); ++i) {
                // The position wraps at the end of the head, so a connection that completes one
                // request begins the next with its first byte.
                if (!drips[i]->Send(head.substr(at[i] % head.size(), 1), 100ms)) {
                    drips[i] =
                        std::make_unique<Connection>(o.port);  // dropped: come back, as an attacker would
                    ++reconnects;
                    at[i] = 0;
                    continue;
                }
                ++at[i];
            }
            // The 3 s pause is cut into 30 steps of 100 ms so that setting `done` ends the thread
            // promptly and the join doesn't wait out a full pause.
            for (int t = 0; t < 30 && !done; ++t) std::this_thread::sleep_for(100ms);
        }
    });
    // Gives the slow clients time to connect and send their first bytes before anything is
    // measured.
    std::this_thread::sleep_for(1s);
    std::vector<double> ms;
    int failed = 0;
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    while (Clock::now() < end && ms.size() + failed < 100000) {
        // The clock starts before the connection is made, so time spent waiting to be accepted
        // counts towards the latency.
        const auto start = Clock::now();
        Connection c(o.port);
        std::string body;
        const bool ok = c.ok() && c.Send(Request(o, "GET", "/api/bexo-ingame/equipped-item", "")) &&
                        c.Receive(&body, 10000ms) == 200;
        if (ok) {
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        } else {
            ++failed;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Must come before the join, since the thread loops until it sees this flag.
    done = true;
    dripper.join();
    const Percentiles p = Of(ms);
    std::printf(
        "drip  %d clients, one byte every 3 s, %d s: %zu normal requests answered, %d failed; "
        "p50 %.1f ms, p99 %.1f ms, max %.1f ms; drippers dropped and reconnected %d times\n",
        o.drippers, o.seconds, ms.size(), failed, p.p50, p.p99, p.max, reconnects.load());
}

// Compares the balance before and after with the number of writes answered 200. Each write adds 1,
// so the two should match if nothing else changes the balance. More stored than acknowledged can
// come from a write that was applied but whose answer was lost; fewer means an acknowledged write
// is missing.
void KeepAlive(const Options& o) {
    const std::optional<long> before = Coins(o);
    std::mutex mutex;
    std::vector<double> ms;
    std::atomic<int> failed{0}, acknowledged{0}, reconnects{0};
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < o.clients; ++t) {
        // `t` is copied because the loop changes it while threads start. The rest is shared by
        // reference, which holds because every thread is joined before this function returns.
        threads.emplace_back([&, t] {
            // Samples are gathered per thread and merged once at the end, so the clients don't
            // contend for the mutex while they are being timed.
            std::vector<double> mine;
            auto conn = std::make_unique<Connection>(o.port);
            for (int i = 0; Clock::now() < end && i < 100000; ++i) {
                // Adding the client's number staggers the mix: even clients start with a GET and
                // odd ones with a POST, so reads and writes overlap from the start.
                const bool write = (i + t) % 2 == 1;
                const std::string request = write
                                                ? Request(o, "POST", "/api/bexo-ingame/update-wallet-balance",
                                                          R"({"currency_value":1,"currency_type_id":1})")
                                                : Request(o, "GET", "/api/bexo-ingame/balance", "");
                // Set once per request, so a read that succeeds on its second try is charged for
                // the failed attempt and the reconnection too.
                const auto start = Clock::now();
                int status = conn->ok() && conn->Send(request) ? conn->Receive(nullptr, 10000ms) : 0;
                if (status == 0) {
                    // A closed keep-alive connection (its request count is bounded) is opened again once;
                    // a write is then not repeated, because it may have been applied.
                    conn = std::make_unique<Connection>(o.port);
                    ++reconnects;
                    if (!write && conn->Send(request)) status = conn->Receive(nullptr, 10000ms);
                }
                if (status == 200) {
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (write) ++acknowledged;
                } else {
                    ++failed;
                }
                // Replaces a connection the service has announced it will close, before the next
                // request could fail on it. This isn't counted in `reconnects`, which covers
                // failures only.
                if (conn->closing) conn = std::make_unique<Connection>(o.port);
            }
            std::lock_guard lock(mutex);
            ms.insert(ms.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : threads) t.join();
    // Read after all clients have finished, so no write of this run is still in progress.
    const std::optional<long> after = Coins(o);
    const Percentiles p = Of(ms);
    std::printf(
        "keepalive  %d clients, %d s: %zu answered, %d failed (%d reconnects); p50 %.1f ms, p90 %.1f ms, "
        "p99 %.1f ms, max %.1f ms; acknowledged writes %d, stored writes %ld\n",
        o.clients, o.seconds, ms.size(), failed.load(), reconnects.load(), p.p50, p.p90, p.p99, p.max,
        acknowledged.load(), before && after ? *after - *before : -1L);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Arguments are taken in pairs of name and value. Text that isn't a number reads as 0, which
    // the clamped options raise to 1 and the port check below rejects.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--port")
            o.port = std::atoi(value.c_str());
        else if (name == "--pid")
            o.pid = std::atoi(value.c_str());
        else if (name == "--token")
            o.token = value;
        else if (name == "--key")
            o.key = value;
        else if (name == "--scenario")
            o.scenario = value;
        else if (name == "--seconds")
            o.seconds = std::clamp(std::atoi(value.c_str()), 1, 120);
        else if (name == "--drippers")
            o.drippers = std::clamp(std::atoi(value.c_str()), 1, 500);
        else if (name == "--clients")
            o.clients = std::clamp(std::atoi(value.c_str()), 1, 1000);
        else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (o.port <= 0 || o.port > 65535) return 2;
    // With "all" the scenarios run one after another, never at the same time, so one's load
    // doesn't overlap the next one's measurements.
    if (o.scenario == "body" || o.scenario == "all") Body(o);
    if (o.scenario == "drip" || o.scenario == "all") Drip(o);
    if (o.scenario == "keepalive" || o.scenario == "all") KeepAlive(o);
    return 0;
}

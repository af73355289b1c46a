// Raw bytes sent to the reference costume service over loopback, as any client may send them: every
// request is answered with one of the documented statuses (or the connection is closed on a request that
// never completes), the store's wallet never goes below zero, and the service keeps serving.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "services/CostumeServer.h"
#include "services/CostumeStore.h"

namespace {

struct Service {
    costume::CostumeStore store{":memory:"};
    std::int64_t user = store.SeedDemoUser("fuzz-token");
    costume::CostumeServer server{store, [] {
                                      costume::CostumeServer::Settings s;
                                      s.secretKey = "fuzz-key";
                                      s.headerTimeout = std::chrono::milliseconds(300);
                                      s.bodyTimeout = std::chrono::milliseconds(300);
                                      s.idleTimeout = std::chrono::milliseconds(300);
                                      return s;
                                  }()};
    int port = server.Start("127.0.0.1", 0);
};

// A connection to the service, or -1 when none can be had. The connect does not block: libFuzzer's
// watchdog (SIGALRM every few seconds, no SA_RESTART) would break a blocking one off with EINTR.
int Connect(int port) {
    for (int attempt = 0;; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            std::fprintf(stderr, "socket for the service failed: %s\n", std::strerror(errno));
            return -1;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int error = 0;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            int ready = 0;
            while (ready <= 0 && std::chrono::steady_clock::now() < deadline) ready = ::poll(&p, 1, 100);
            socklen_t length = sizeof error;
            if (ready <= 0) {
                error = ETIMEDOUT;
            } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
        if (error == 0) return fd;
        ::close(fd);
        // Ports in TIME_WAIT (below) may run out where loopback does not reuse them: wait for some to come
        // free rather than count a want of ports against the service.
        if ((error != EADDRNOTAVAIL && error != EAGAIN) || attempt == 600) {
            std::fprintf(stderr, "connect to the service failed: %s\n", std::strerror(error));
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Sends everything, closes the sending side and reads until the service closes (or a second passes).
// Closing first leaves each run's port in TIME_WAIT on this side (thousands at full speed; loopback
// connects reuse them where tcp_tw_reuse allows); the reset on close drops a connection the service still
// holds open.
std::string RoundTrip(int port, std::string_view bytes) {
    const int fd = Connect(port);
    if (fd < 0) std::abort();  // the service stopped taking connections
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    std::string in;
    std::size_t sent = 0;
    bool shut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (sent == bytes.size() && !shut) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        if (p.revents & POLLOUT) {
            const ssize_t n =
                ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<std::size_t>(n);
            if (n < 0) shut = true;  // the service hung up early: it answered (or dropped) already
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[8192];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            in.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return in;
}

bool Documented(int status) {
    switch (status) {
        case 100:
        case 200:
        case 400:
        case 401:
        case 404:
        case 405:
        case 409:
        case 413:
        case 431:
        case 500:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static Service service;
    const std::string reply =
        RoundTrip(service.port, std::string_view(reinterpret_cast<const char*>(bytes), size));
    // Every answer on the connection starts with a status line (in the request's version, 1.0 or 1.1) of a
    // documented status.
    if (!reply.empty() && reply.rfind("HTTP/1.", 0) != 0) std::abort();
    if (reply.size() >= 12 && !Documented(std::atoi(reply.c_str() + 9))) std::abort();
    for (std::size_t at = reply.find("\r\n\r\nHTTP/1."); at != std::string::npos;
         at = reply.find("\r\n\r\nHTTP/1.", at + 1)) {
        if (at + 4 + 12 > reply.size()) std::abort();
        if (!Documented(std::atoi(reply.c_str() + at + 4 + 9))) std::abort();
    }
    for (const auto& balance : service.store.Balances(service.user)) {
        if (balance.currencyValue < 0) std::abort();
    }
    return 0;
}

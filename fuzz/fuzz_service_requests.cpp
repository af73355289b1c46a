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
#include <cstdlib>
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

// Sends everything, closes the sending side and reads until the service closes (or a second passes).
std::string RoundTrip(int port, std::string_view bytes) {
    // The service closes first after its answer, so each run leaves a connection in TIME_WAIT; at full speed
    // that uses up the loopback's ports for a while. Then wait for some to come free (the runs slow down),
    // rather than count a want of ports against the service.
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) std::abort();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        const int error = errno;
        ::close(fd);
        if (error != EADDRNOTAVAIL || attempt == 600)
            std::abort();  // refused: the service stopped taking connections
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const linger reset{1, 0};  // this side leaves nothing in TIME_WAIT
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

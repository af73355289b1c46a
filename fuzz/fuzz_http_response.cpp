// Raw bytes as a peer's HTTP response (status line, headers, body; cut short or not) to the engine's HTTP
// client: every response ends as exactly one result kind whose fields agree with it, headers never carry
// line breaks, and the body never exceeds the cap.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/net/HttpClient.h"

namespace {

constexpr std::uint64_t kCap = 64 * 1024;

struct Peer {
    Peer() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 16) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
    }
    int listener = -1;
    int port = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static Peer peer;
    static engine::HttpClient client(2);
    const std::string_view response(reinterpret_cast<const char*>(bytes), size);

    engine::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(peer.port) + "/api/bexo-ingame/equipped-item";
    request.maxResponseBytes = kCap;
    request.headers.push_back({"Connection", "close"});  // one connection per run, never reused
    const engine::HttpOperation operation = client.Send(request);

    // Plays the peer on this thread: takes the connection, reads the request head, sends the bytes, closes.
    int connection = -1;
    std::string head;
    std::size_t sent = 0;
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!operation.IsDone() && std::chrono::steady_clock::now() < deadline) {
        client.Poll();
        if (connection < 0) {
            connection = ::accept4(peer.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        } else if (!closed) {
            char buffer[4096];
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n > 0) head.append(buffer, static_cast<std::size_t>(n));
            if (head.find("\r\n\r\n") != std::string::npos) {
                const ssize_t m =
                    ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (m > 0) sent += static_cast<std::size_t>(m);
                if (m < 0 || sent == response.size()) {
                    ::shutdown(connection, SHUT_WR);
                    closed = true;
                }
            }
        }
        pollfd p{connection >= 0 ? connection : peer.listener, POLLIN, 0};
        ::poll(&p, 1, 1);
    }
    if (connection >= 0) ::close(connection);
    if (!operation.IsDone()) return 0;  // the client's own time limit, not the input's doing

    const engine::HttpResponse& r = operation.Response();
    switch (r.result) {
        case engine::HttpResult::Success:
            if (!r.error.empty() || r.responseCode >= 400) std::abort();
            break;
        case engine::HttpResult::ProtocolError:
            if (r.responseCode < 400 || r.error.empty()) std::abort();
            break;
        case engine::HttpResult::ConnectionError:
        case engine::HttpResult::DataProcessingError:
            if (r.error.empty()) std::abort();
            break;
        case engine::HttpResult::InProgress:
            std::abort();
    }
    if (r.body.size() > kCap || r.bytesReceived > kCap) std::abort();
    for (const auto& h : r.headers) {
        if (h.name.find_first_of("\r\n") != std::string::npos ||
            h.value.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
    return 0;
}

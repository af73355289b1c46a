/*
 * Runs an httplib server on its own thread for the lifetime of the object. The constructor
 * registers routes, binds a port, starts the thread and waits for the accept loop; Stop ends the
 * loop and joins the thread.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testing_support {

LoopbackHttpServer::LoopbackHttpServer(const Routes& routes) {
    // A client that keeps its connection open must not hold up Stop() for long.
    server_.set_keep_alive_timeout(1);
    // An empty function is allowed and leaves a server without routes.
    if (routes) routes(server_);
    // Binding here rather than on the thread means port_ is known, and a failure can throw, before
    // the thread exists.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("LoopbackHttpServer: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it (connections queue meanwhile).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

LoopbackHttpServer::~LoopbackHttpServer() {
    Stop();
}

std::string LoopbackHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
    return BaseUrl() + std::string(path);
}

void LoopbackHttpServer::Stop() {
    // Makes a second call harmless, such as the destructor's after an explicit Stop().
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
}

int LoopbackHttpServer::UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("LoopbackHttpServer: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to choose; getsockname then reads back the choice. The socket never
    // listens, so connecting to the port after the close is refused unless another program takes
    // it meanwhile.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    if (port <= 0) throw std::runtime_error("LoopbackHttpServer: cannot find a free port");
    return port;
}

}  // namespace testing_support

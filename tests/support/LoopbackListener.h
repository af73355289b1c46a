#pragma once
// A listening TCP socket on 127.0.0.1 with a port the system picks, for the hand-written loopback peers.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testing_support {

struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// Throws, naming the owner, when the socket cannot listen.
inline LoopbackListener ListenOnLoopback(const std::string& owner) {
    LoopbackListener listener;
    listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener.fd, 16) != 0 ||
        ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener.fd);
        throw std::runtime_error(owner + ": cannot listen");
    }
    listener.port = ntohs(address.sin_port);
    return listener;
}

}  // namespace testing_support

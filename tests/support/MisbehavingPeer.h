/*
 * Serves misbehaving replies from one thread that polls the listener and the open connections
 * together. A connection collects bytes until its request head is complete, then is answered as
 * the mode says and stays open until the client closes or an error occurs. The counters are
 * atomics because the test reads them while the thread updates them.
 */
#pragma once
// A loopback HTTP peer that behaves as a hostile server or a flaky network would: it reads each request's
// head and then stays silent, or answers with headers and streams body bytes until the client hangs up.
// Counts what it sent so tests can show a client stopped reading.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/LoopbackListener.h"

namespace testing_support {

class MisbehavingPeer {
public:
    enum class Mode {
        Silent,   // accepts, reads the request, never answers
        Endless,  // 200, then body bytes without end (chunked, or under a huge Content-Length)
        Raw,      // the given bytes as they stand, then the sending side closed
    };

    // announceLength matters only in Endless mode and raw only in Raw mode. The thread starts
    // last, once the listener and port are set.
    explicit MisbehavingPeer(Mode mode, bool announceLength = false, std::string raw = {})
        : mode_(mode), announce_(announceLength), raw_(std::move(raw)) {
        const LoopbackListener listener = ListenOnLoopback("MisbehavingPeer");
        listener_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this] { Run(); });
    }
    ~MisbehavingPeer() {
        // The thread must be joined before the listener is closed, since Run() polls that
        // descriptor until it sees the flag.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    MisbehavingPeer(const MisbehavingPeer&) = delete;
    MisbehavingPeer& operator=(const MisbehavingPeer&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::uint64_t BodyBytesSent() const { return sent_; }
    int Requests() const { return requests_; }
    int Hangups() const { return hangups_; }

private:
    struct Connection {
        int fd;
        std::string head;
        bool answered = false;
    };

    void Run() {
        std::vector<Connection> connections;
        const std::string chunk(16 * 1024, 'x');
        char hexChunk[32];
        // For the 16384-byte chunk this gives "4000\r\n", a length of 6: the size line of HTTP
        // chunked encoding.
        const int hexLength = std::snprintf(hexChunk, sizeof hexChunk, "%zx\r\n", chunk.size());
        while (!stop_) {
            // Slot 0 is the listener and connection i sits at slot i + 1. The list is rebuilt on
            // each pass because connections come and go.
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            // Writability is requested only for connections that are being streamed to. An idle
            // socket is nearly always writable, so asking for it elsewhere would make poll return
            // at once and spin.
            for (const Connection& c : connections)
                fds.push_back(
                    {c.fd, static_cast<short>(POLLIN | (c.answered && mode_ == Mode::Endless ? POLLOUT : 0)),
                     0});
            // The 20 ms limit bounds how long a quiet peer takes to notice stop_.
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            // Walks backwards so that erasing entry i leaves the lower entries matched with their
            // slots in fds.
            for (std::size_t i = connections.size(); i-- > 0;) {
                Connection& c = connections[i];
                const short events = fds[i + 1].revents;
                bool closed = false;
                if (events & (POLLIN | POLLHUP | POLLERR)) {
                    char buffer[4096];
                    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    // Zero means the client closed its side; a negative result is treated the same
                    // way.
                    if (n <= 0) {
                        closed = true;
                    } else if (!c.answered) {
                        c.head.append(buffer, static_cast<std::size_t>(n));
                        // The head may arrive in several reads, so the search covers everything
                        // collected so far.
                        if (c.head.find("\r\n\r\n") != std::string::npos) {
                            ++requests_;
                            // Set in Silent mode too. From then on, incoming bytes are read and
                            // dropped, and the read serves to notice the hangup.
                            c.answered = true;
                            if (mode_ == Mode::Raw) {
                                ::send(c.fd, raw_.data(), raw_.size(), MSG_NOSIGNAL);
                                ::shutdown(c.fd, SHUT_WR);
                            }
                            if (mode_ == Mode::Endless) {
                                // The announced length is 1073741824 bytes, or 1 GiB, far more
                                // than a test should be willing to read.
                                const std::string head =
                                    announce_ ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                "Content-Length: 1073741824\r\n\r\n"
                                              : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\n";
                                ::send(c.fd, head.data(), head.size(), MSG_NOSIGNAL);
                            }
                        }
                    }
                }
                if (!closed && (events & POLLOUT)) {
                    // With chunked encoding a piece is 6 + 16384 + 2 = 16392 bytes, so the framing
                    // is included in sent_.
                    std::string piece = announce_ ? chunk : std::string(hexChunk, hexLength) + chunk + "\r\n";
                    const ssize_t n = ::send(c.fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    // EAGAIN means the send buffer is full because the client is not reading; the
                    // connection is kept and tried again when writable.
                    if (n < 0 && errno != EAGAIN) closed = true;
                    if (n > 0) sent_ += static_cast<std::uint64_t>(n);
                }
                if (closed) {
                    ++hangups_;
                    ::close(c.fd);
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            // Accepted after the loop above, since a connection added earlier would have no slot
            // in this pass's fds.
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) connections.push_back({fd, {}});
            }
        }
        // Connections still open at shutdown are closed here without counting as hangups.
        for (const Connection& c : connections) ::close(c.fd);
    }

    Mode mode_;
    bool announce_;
    std::string raw_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<int> requests_{0};
    std::atomic<int> hangups_{0};
    std::thread thread_;
};

}  // namespace testing_support

/*
 * Captures requests as raw text on a background thread. Run accepts one connection at a time,
 * ReadRequest collects the bytes, SplitRaw cuts them into request line, headers and body, and a
 * fixed reply goes back before the connection is closed. The recorded list is shared with the test
 * and guarded by the mutex.
 */
#pragma once
// A loopback peer that keeps every request exactly as it came off the wire (header order included, which
// httplib's header map loses) and answers each with one fixed JSON reply. Tests of what goes on the wire use
// it.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace testing_support {

struct RawRequest {
    std::string requestLine;
    std::vector<std::string> headerLines;  // in wire order, without "Host:" and "Content-Length:"
    std::string body;
};

// For "GET / HTTP/1.1\r\nHost: x\r\n\r\nabc" the head ends at offset 23, so the body starts at 27
// and is "abc". Text without the blank line gives an empty RawRequest.
inline RawRequest SplitRaw(const std::string& raw) {
    RawRequest out;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return out;
    out.body = raw.substr(headEnd + 4);
    std::size_t start = 0;
    bool first = true;
    while (start < headEnd) {
        std::size_t end = raw.find("\r\n", start);
        // The last header line ends exactly at headEnd, after which start moves past it and the
        // loop stops.
        if (end == std::string::npos || end > headEnd) end = headEnd;
        const std::string line = raw.substr(start, end - start);
        if (first) {
            out.requestLine = line;
            first = false;
        } else if (line.rfind("Host:", 0) != 0 && line.rfind("Content-Length:", 0) != 0) {
            // The two filtered names are matched with this exact capitalisation at the start of
            // the line; other spellings are kept.
            out.headerLines.push_back(line);
        }
        start = end + 2;
    }
    return out;
}

class RawCaptureServer {
public:
    explicit RawCaptureServer(std::string replyBody) : reply_(std::move(replyBody)) {
        const LoopbackListener listener = ListenOnLoopback("RawCaptureServer");
        listener_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this] { Run(); });
    }
    ~RawCaptureServer() {
        // Flag, join, then close: Run() uses the listener until it returns.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    RawCaptureServer(const RawCaptureServer&) = delete;
    RawCaptureServer& operator=(const RawCaptureServer&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Returns a copy made under the lock, so the caller can inspect it while further requests come
    // in.
    std::vector<RawRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

private:
    void Run() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            // Waits at most 20 ms so that stop_ is checked regularly without a client.
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            // A client that goes quiet for 2 seconds ends the read, which keeps the thread from
            // hanging and blocking the destructor's join.
            timeval timeout{2, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            const std::string raw = ReadRequest(connection);
            {
                // Recorded before the reply is sent, so a test that has its reply already finds
                // the request in Requests(). The block ends the lock before any sending.
                std::lock_guard lock(mutex_);
                requests_.push_back(SplitRaw(raw));
            }
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(reply_.size()) + "\r\nConnection: close\r\n\r\n" + reply_;
            (void)::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    // Reads until the head and the announced body are in, or until the client closes, fails or
    // times out; then it returns whatever arrived.
    static std::string ReadRequest(int connection) {
        std::string raw;
        char buffer[4096];
        std::size_t headEnd = std::string::npos;
        std::size_t total = std::string::npos;
        // total stays npos until the head is complete, which keeps the loop reading while the
        // length is unknown.
        while (total == std::string::npos || raw.size() < total) {
            const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            raw.append(buffer, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos && (headEnd = raw.find("\r\n\r\n")) != std::string::npos) {
                std::size_t bodyLength = 0;
                std::istringstream head(raw.substr(0, headEnd));
                for (std::string line; std::getline(head, line);) {
                    // "Content-Length:" is 15 characters long. stoul skips the space after it and
                    // stops at the '\r' that getline leaves at the end. Without this header the
                    // body length stays 0.
                    if (line.rfind("Content-Length:", 0) == 0) bodyLength = std::stoul(line.substr(15));
                }
                // A head ending at offset 23 with a 3-byte body gives 23 + 4 + 3 = 30 bytes.
                total = headEnd + 4 + bodyLength;
            }
        }
        return raw;
    }

    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
};

}  // namespace testing_support

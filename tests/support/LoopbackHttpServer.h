#pragma once
// A real HTTP server on 127.0.0.1 for tests: cpp-httplib on a free port, routes set by a lambda before
// it starts, stopped (and its thread joined) on destruction. Handlers run on the server's worker
// threads, so anything they share with the test needs a lock or an atomic. A handler that waits must
// be released before the server is destroyed.
#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

class LoopbackHttpServer {
public:
    using Routes = std::function<void(httplib::Server&)>;

    explicit LoopbackHttpServer(const Routes& routes);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return port_; }
    std::string BaseUrl() const;                   // "http://127.0.0.1:<port>"
    std::string Url(std::string_view path) const;  // BaseUrl() + path
    void Stop();

    // A loopback port that was free a moment ago and has nothing listening on it now.
    static int UnusedPort();

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
};

}  // namespace testing_support

#pragma once
// The costume service's HTTP side: CostumeApi (the costume endpoints and any further routes given in the
// settings, the feedback endpoint) over HTTP/1.1. A request refused on its head (path, method, credentials)
// is answered before any body byte is read. Beyond CostumeApi's status codes: 400 malformed request, 413
// body over the size cap (counted as it arrives, chunked or not), 431 request head too large. Past
// maxConnections, new connections are closed at once.
//
// Connections: one coroutine each on a few I/O threads, so slow or idle clients hold no thread. The head
// of a request must arrive within headerTimeout and its body within bodyTimeout; an idle keep-alive
// connection is closed after idleTimeout, and any after maxRequestsPerConnection requests.
// Safe to use in-process from tests: Start on 127.0.0.1 port 0 and use the returned port.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/CostumeApi.h"

namespace costume {

class CostumeStore;

class CostumeServer {
public:
    struct Settings {
        std::string secretKey;                 // the "SecretKey" every request must carry; not empty
        std::size_t maxBodyBytes = 64 * 1024;  // larger bodies get 413
        // One line per request: method, path, status. Never headers or bodies.
        std::function<void(const std::string&)> log;
        std::vector<ServiceRoute> routes;  // further routes; a costume path is not taken over
        std::chrono::milliseconds headerTimeout{5000};
        std::chrono::milliseconds bodyTimeout{10000};
        std::chrono::milliseconds idleTimeout{5000};
        std::chrono::milliseconds writeTimeout{10000};
        std::size_t maxRequestsPerConnection = 1000;
        std::size_t maxConnections = 2048;
        std::size_t maxHeaderBytes = 16 * 1024;
        unsigned ioThreads = 0;  // 0: up to 4, by the machine
    };

    // The store must outlive the server. Throws std::invalid_argument for an empty secret key.
    CostumeServer(CostumeStore& store, Settings settings);
    ~CostumeServer();  // stops
    CostumeServer(const CostumeServer&) = delete;
    CostumeServer& operator=(const CostumeServer&) = delete;

    // Binds host:port (0 = any free port) and serves on threads of its own; returns the bound port once
    // connections are accepted. Throws std::runtime_error when it cannot bind, std::logic_error when
    // already started.
    int Start(const std::string& host, int port);
    // Stops accepting, drops connections waiting for a request, finishes the requests in progress and
    // joins the threads. Start may be called again.
    void Stop();
    bool IsRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace costume

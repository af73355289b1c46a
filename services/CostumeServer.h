#pragma once
// The costume service's HTTP side: the six endpoints under "/api/bexo-ingame/" over a CostumeStore, and any
// further routes given in the settings (the feedback endpoint).
// Every costume endpoint needs "Authorization: Bearer <token of a known user>" and "SecretKey: <service
// key>"; anything else gets 401, before any body byte is read, and changes nothing. Replies are
// {"success":..,"message":..,"data":[..]}.
//
// Status codes: 200 done; 400 body not JSON, not an object, or a member missing, not an integer or outside
// 32 bits, unknown currency type, negative price, malformed request; 401 credentials; 404 unknown
// equipment, product or path; 405 wrong method; 408 request not complete within its time; 409 insufficient
// balance, balance out of range, equipment already purchased; 413 body over the size cap (counted as it
// arrives, chunked or not); 431 request head too large; 500 store failure. Past maxConnections, new
// connections are closed at once.
//
// Connections: one coroutine each on a few I/O threads, so slow or idle clients hold no thread. The head
// of a request must arrive within headerTimeout and its body within bodyTimeout; an idle keep-alive
// connection is closed after idleTimeout, and any after maxRequestsPerConnection requests.
// Safe to use in-process from tests: Start on 127.0.0.1 port 0 and use the returned port.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace costume {

class CostumeStore;

// What a route sees of a request, without any transport type.
struct ServiceRequest {
    std::string method;
    std::string path;  // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // empty while a route's admit check runs

    // The first header of that name (case-insensitive), or nothing.
    std::optional<std::string_view> Header(std::string_view name) const;
};

struct ServiceReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

// A route served beside the costume endpoints.
struct ServiceRoute {
    std::string method;  // "POST", ...
    std::string path;
    // Runs on the request's head, before its body is read: a reply (401, say) is sent as it is and the
    // body never read. Nothing: go on. May be empty.
    std::function<std::optional<ServiceReply>(const ServiceRequest&)> admit;
    std::function<ServiceReply(const ServiceRequest&)> handle;
};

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

#pragma once
// The costume service's HTTP side: the six endpoints under "/api/bexo-ingame/" over a CostumeStore.
// Every endpoint needs "Authorization: Bearer <token of a known user>" and "SecretKey: <service key>";
// anything else gets 401 and changes nothing. Replies are {"success":..,"message":..,"data":[..]}.
//
// Status codes: 200 done; 400 body not JSON, not an object, or a member missing, not an integer or outside
// 32 bits, unknown currency type, negative price; 401 credentials; 404 unknown equipment, product or path;
// 405 wrong method; 409 insufficient balance, balance out of range, equipment already purchased; 413 body
// over the size cap; 500 store failure.
//
// Listens on its own thread; handlers run on the server's worker threads, the store serialises them.
// Safe to use in-process from tests: Start on 127.0.0.1 port 0 and use the returned port.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace costume {

class CostumeStore;
class FeedbackEndpoint;

class CostumeServer {
  public:
    struct Settings {
        std::string secretKey;                 // the "SecretKey" every request must carry; not empty
        std::size_t maxBodyBytes = 64 * 1024;  // larger bodies get 413
        // One line per request: method, path, status. Never headers or bodies.
        std::function<void(const std::string&)> log;
        // When set, also serves its POST route (see FeedbackEndpoint.h); it must outlive the server.
        const FeedbackEndpoint* feedback = nullptr;
    };

    // The store must outlive the server. Throws std::invalid_argument for an empty secret key.
    CostumeServer(CostumeStore& store, Settings settings);
    ~CostumeServer();  // stops
    CostumeServer(const CostumeServer&) = delete;
    CostumeServer& operator=(const CostumeServer&) = delete;

    // Binds host:port (0 = any free port) and serves on a thread of its own; returns the bound port once
    // connections are accepted. Throws std::runtime_error when it cannot bind, std::logic_error when
    // already started.
    int Start(const std::string& host, int port);
    // Stops accepting, finishes the requests in progress and joins the thread. Start may be called again.
    void Stop();
    bool IsRunning() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace costume

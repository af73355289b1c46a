#pragma once
// The costume service's endpoints apart from any transport: the six under "/api/bexo-ingame/" over a
// CostumeStore, and further routes (the feedback endpoint). A server hands it each request twice: the head
// alone (Admit: routing and credentials, so a refused request is answered before its body is read), then,
// when admitted, the whole request (Handle).
//
// Every costume endpoint needs "Authorization: Bearer <token of a known user>" and "SecretKey: <service
// key>"; anything else gets 401 and changes nothing. Replies are {"success":..,"message":..,"data":[..]}.
// Status codes: 200 done; 400 body not JSON, not an object, or a member missing, not an integer or outside
// 32 bits, unknown currency type, negative price; 401 credentials; 404 unknown equipment, product or path;
// 405 wrong method (with "Allow"); 409 insufficient balance, balance out of range, equipment already
// purchased; 500 store failure. Thread-safe: the store serialises.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace costume {

class CostumeStore;

// What an endpoint sees of a request.
struct ServiceRequest {
    std::string method;
    std::string path;  // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // empty while the head is admitted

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

class CostumeApi {
public:
    struct Admission {
        std::optional<ServiceReply> reply;  // set: answer this and do not read the body
        const struct CostumeRoute* costume = nullptr;
        const ServiceRoute* route = nullptr;
        std::int64_t user = 0;
    };

    // The store must outlive the API. Throws std::invalid_argument for an empty secret key. `log` gets
    // one line for a request whose handling failed (method, path, reason; never headers or bodies).
    CostumeApi(CostumeStore& store, const std::string& secretKey, std::vector<ServiceRoute> routes = {},
               std::function<void(const std::string&)> log = {});

    Admission Admit(const ServiceRequest& head) const;
    // The whole request, admitted (no reply in `admitted`).
    ServiceReply Handle(const Admission& admitted, const ServiceRequest& request);

    // The reply in the service's shape for a status a transport decides itself (400, 408, 413, 431).
    static ServiceReply Failure(int status);

private:
    std::optional<std::int64_t> Authenticate(const ServiceRequest& req) const;

    CostumeStore& store_;
    std::string keyDigest_;
    std::vector<ServiceRoute> routes_;
    std::function<void(const std::string&)> log_;
};

}  // namespace costume

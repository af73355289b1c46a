#pragma once
// The feedback endpoint of the reference service, POST "/api/bexo/play/feedback", apart from any HTTP
// library: the server hands it the "SecretKey" header (when the request had one) and the body, and sends
// back the status and JSON body it returns. Accepted posts are stored in a FeedbackStore.
//
// The body is a JSON object with the string members "ipAddress", "rating" (a whole number 0 to 5 as text)
// and "message"; other members are ignored. Status codes: 200 stored; 400 not such an object; 401 the key is
// missing or wrong (checked first, nothing is read or stored); 413 body over the cap; 500 store failure.
// Replies are {"success":..,"message":..}. Never logs or echoes the key or the body. Thread-safe.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "services/CostumeServer.h"

namespace costume {

class FeedbackStore;

struct FeedbackReply {
    int status = 200;
    std::string body;
};

class FeedbackEndpoint {
public:
    static constexpr const char* kPath = "/api/bexo/play/feedback";

    struct Settings {
        std::string feedbackKey;               // what "SecretKey" must carry; not empty
        std::size_t maxBodyBytes = 16 * 1024;  // larger bodies get 413
    };

    // The store must outlive the endpoint. Throws std::invalid_argument for an empty key.
    FeedbackEndpoint(FeedbackStore& store, Settings settings);

    FeedbackReply Handle(std::optional<std::string_view> secretKey, std::string_view body) const;
    // Only the key check, for a request whose body has not been read yet: the 401 reply, or nothing.
    std::optional<FeedbackReply> Admit(std::optional<std::string_view> secretKey) const;

    // The POST route for the costume server (CostumeServer::Settings::routes): the key is checked on the
    // request's head, so a refused request's body is never read. The endpoint must outlive the server.
    ServiceRoute Route() const;

private:
    FeedbackStore& store_;
    std::string keyDigest_;
    std::size_t maxBodyBytes_;
};

}  // namespace costume

// The reference service's feedback endpoint on outside bodies: every body gets one of the documented
// answers as a JSON reply, a body is stored exactly when the answer is 200, what is stored is what the body
// said, and without the key nothing is ever read or stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "services/FeedbackEndpoint.h"
#include "services/FeedbackStore.h"

namespace {

constexpr std::string_view kKey = "fuzz-feedback-key";

void CheckReply(const costume::FeedbackReply& reply) {
    switch (reply.status) {
        case 200:
        case 400:
        case 401:
        case 413:
        case 500:
            break;
        default:
            std::abort();
    }
    const auto body = nlohmann::json::parse(reply.body, nullptr, false);
    if (!body.is_object() || body.value("success", reply.status != 200) != (reply.status == 200))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    costume::FeedbackStore store(":memory:");
    const costume::FeedbackEndpoint endpoint(store, {std::string(kKey), 4096});
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    if (endpoint.Handle(std::nullopt, body).status != 401 || store.Count() != 0) std::abort();
    // The body's first bytes as the key: refused unless they happen to be the key itself.
    if (const std::string_view guess = body.substr(0, 32); guess != kKey) {
        if (endpoint.Handle(guess, body).status != 401 || store.Count() != 0) std::abort();
    }

    const costume::FeedbackReply reply = endpoint.Handle(kKey, body);
    CheckReply(reply);
    const std::size_t count = store.Count();
    if ((reply.status == 200) != (count == 1)) std::abort();
    if (reply.status == 200) {
        const auto sent = nlohmann::json::parse(body);
        const costume::FeedbackEntry entry = store.All().back();
        const costume::FeedbackEntry& kept = entry;
        if (kept.rating != sent.at("rating").get<std::string>() ||
            kept.message != sent.at("message").get<std::string>() ||
            kept.ipAddress != sent.at("ipAddress").get<std::string>())
            std::abort();
    }
    return 0;
}

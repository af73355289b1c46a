/*
 * Answers a feedback request with an HTTP-style status and a small JSON body. Handle goes from the
 * cheapest check to the dearest: key, body size, JSON form, fields, rating, and only then the
 * store, so a refused request writes nothing. Only the digest of the configured key is kept as a
 * member.
 */
#include "services/FeedbackEndpoint.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "services/FeedbackStore.h"
#include "services/SecretDigest.h"

namespace costume {

namespace {

using Json = nlohmann::ordered_json;

// The ordered JSON type keeps the fields as written, success before message.
FeedbackReply Answer(int status, bool success, const char* message) {
    return {status, Json{{"success", success}, {"message", message}}.dump()};
}

// Accepts exactly one digit: "5" passes, while "", "6", "05" and "3.5" do not.
bool IsRating(const std::string& text) {
    return text.size() == 1 && text[0] >= '0' && text[0] <= '5';
}

}  // namespace

// The store is held by reference and must outlive the endpoint.
FeedbackEndpoint::FeedbackEndpoint(FeedbackStore& store, Settings settings)
    : store_(store), keyDigest_(Sha256Hex(settings.feedbackKey)), maxBodyBytes_(settings.maxBodyBytes) {
    if (settings.feedbackKey.empty())
        throw std::invalid_argument("feedback endpoint: the feedback key is empty");
}

std::optional<FeedbackReply> FeedbackEndpoint::Admit(std::optional<std::string_view> secretKey) const {
    // Compared as digests in constant time, so neither the answer nor its timing tells how much matched.
    if (!secretKey || !SameDigest(Sha256Hex(*secretKey), keyDigest_))
        return Answer(401, false, "Unauthorized");
    return std::nullopt;
}

FeedbackReply FeedbackEndpoint::Handle(std::optional<std::string_view> secretKey,
                                       std::string_view body) const {
    if (auto refused = Admit(secretKey)) return std::move(*refused);
    if (body.size() > maxBodyBytes_) return Answer(413, false, "Payload too large");

    // With exceptions off, malformed input gives a discarded value, which the next line turns into
    // a 400.
    const Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return Answer(400, false, "Body is not a JSON object");
    const auto text = [&](const char* name) -> std::optional<std::string> {
        const auto it = parsed.find(name);
        // Values are not converted: a rating sent as the number 5 instead of "5" counts as absent.
        if (it == parsed.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto ipAddress = text("ipAddress");
    const auto rating = text("rating");
    const auto message = text("message");
    if (!ipAddress || !rating || !message)
        return Answer(400, false, "ipAddress, rating and message must be texts");
    if (!IsRating(*rating)) return Answer(400, false, "rating must be a whole number from 0 to 5");

    if (!store_.Add(*ipAddress, *rating, *message)) return Answer(500, false, "Internal error");
    return Answer(200, true, "Feedback received");
}

}  // namespace costume

// The feedback endpoint as a route of the costume server (apart, so that the endpoint itself builds without
// the server).
#include <utility>

#include "services/FeedbackEndpoint.h"

namespace costume {

ServiceRoute FeedbackEndpoint::Route() const {
    const auto asReply = [](FeedbackReply reply) {
        ServiceReply out;
        out.status = reply.status;
        out.body = std::move(reply.body);
        return out;
    };
    ServiceRoute route;
    route.method = "POST";
    route.path = kPath;
    route.admit = [this, asReply](const ServiceRequest& head) -> std::optional<ServiceReply> {
        if (auto refused = Admit(head.Header("SecretKey"))) return asReply(std::move(*refused));
        return std::nullopt;
    };
    route.handle = [this, asReply](const ServiceRequest& req) {
        return asReply(Handle(req.Header("SecretKey"), req.body));
    };
    return route;
}

}  // namespace costume

#include "engine/net/WebSocketEvents.h"

#include "engine/core/World.h"

namespace engine {

WebSocketEvents::WebSocketEvents(World& world) : world_(world) {
    hook_ = world_.AddHook(FramePhase::Sources, [this] { DeliverAll(); });
}

WebSocketEvents::~WebSocketEvents() {
    world_.RemoveHook(hook_);
}

void WebSocketEvents::Add(std::shared_ptr<WebSocketEventPump> pump) {
    pumps_.push_back(std::move(pump));
}

void WebSocketEvents::DeliverAll() {
    // A handler may open another socket: deliver to the pumps present at the start, by index.
    const size_t n = pumps_.size();
    for (size_t i = 0; i < n; ++i) {
        if (pumps_[i] && !pumps_[i]->Deliver()) pumps_[i].reset();
    }
    std::erase_if(pumps_, [](const auto& p) { return !p; });
}

}  // namespace engine

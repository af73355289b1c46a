#pragma once
// Hands WebSocket events to the main thread: each socket registers a pump, and at the start of every frame
// the world's WebSocketEvents service (a Sources hook) lets each pump deliver what its I/O thread queued. A
// pump whose socket is gone reports false and is dropped. A service of the world
// (world.Service<WebSocketEvents>()).
#include <memory>
#include <vector>

namespace engine {

class World;

struct WebSocketEventPump {
    virtual ~WebSocketEventPump() = default;
    // Runs the queued events' handlers; false once the socket no longer exists.
    virtual bool Deliver() = 0;
};

class WebSocketEvents {
public:
    explicit WebSocketEvents(World& world);
    ~WebSocketEvents();
    WebSocketEvents(const WebSocketEvents&) = delete;
    WebSocketEvents& operator=(const WebSocketEvents&) = delete;

    void Add(std::shared_ptr<WebSocketEventPump> pump);
    size_t count() const { return pumps_.size(); }

private:
    void DeliverAll();

    World& world_;
    int hook_ = 0;
    std::vector<std::shared_ptr<WebSocketEventPump>> pumps_;
};

}  // namespace engine

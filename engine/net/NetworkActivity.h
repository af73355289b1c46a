#pragma once
// Network operations under way in a world: the HTTP client's unfinished transfers plus what every
// registered source reports (a WebSocket connecting, or with frames queued to send). Hosts that step frames
// faster than real time ask it before they let scripted time run on, so that a fast run still waits for its
// peers. A service of the world (world.Service<NetworkActivity>()); main thread only.
#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

class World;

struct NetworkActivitySource {
    virtual ~NetworkActivitySource() = default;
    // Operations of this source that have started and not yet finished; read on the main thread.
    virtual std::size_t OperationsInFlight() const = 0;
};

class NetworkActivity {
public:
    explicit NetworkActivity(World& world);

    // Counted for as long as the source lives; the world keeps only a weak reference.
    void Add(std::weak_ptr<const NetworkActivitySource> source);
    std::size_t OperationsInFlight();

private:
    World& world_;
    std::vector<std::weak_ptr<const NetworkActivitySource>> sources_;
};

}  // namespace engine

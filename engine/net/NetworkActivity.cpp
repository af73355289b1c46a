#include "engine/net/NetworkActivity.h"

#include <utility>

#include "engine/core/World.h"
#include "engine/net/HttpClient.h"

namespace engine {

NetworkActivity::NetworkActivity(World& world) : world_(world) {}

void NetworkActivity::Add(std::weak_ptr<const NetworkActivitySource> source) {
    sources_.push_back(std::move(source));
}

std::size_t NetworkActivity::OperationsInFlight() {
    const HttpClient* http = world_.FindService<HttpClient>();
    std::size_t count = http ? http->ActiveCount() : 0;
    // Sources that went away are dropped here: a swap with the last keeps the sweep linear.
    for (std::size_t i = 0; i < sources_.size();) {
        if (const auto source = sources_[i].lock()) {
            count += source->OperationsInFlight();
            ++i;
        } else {
            sources_[i] = std::move(sources_.back());
            sources_.pop_back();
        }
    }
    return count;
}

}  // namespace engine

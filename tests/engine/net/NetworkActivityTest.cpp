/*
 * Checks that the service adds up what its registered sources report at the moment of asking, and
 * that registering keeps no source alive: dropping the last shared_ptr to the one reporting 2
 * takes the sum from 3 to 1.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/net/NetworkActivity.h"

namespace engine {
namespace {

struct Counted : NetworkActivitySource {
    std::size_t n = 0;
    std::size_t OperationsInFlight() const override { return n; }
};

TEST(NetworkActivity, SumsTheSourcesForAsLongAsTheyLive) {
    World world;
    NetworkActivity& activity = world.Service<NetworkActivity>();
    EXPECT_EQ(activity.OperationsInFlight(), 0u);
    auto socket = std::make_shared<Counted>();
    auto other = std::make_shared<Counted>();
    activity.Add(socket);
    activity.Add(other);
    socket->n = 2;
    other->n = 1;
    EXPECT_EQ(activity.OperationsInFlight(), 3u);
    socket.reset();
    EXPECT_EQ(activity.OperationsInFlight(), 1u);
}

}  // namespace
}  // namespace engine

#include "module/wardrobe/DeleteSign.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace {

TEST(DeleteSign, TheSignGoesOneSecondAfterItStarts) {
    engine::World world;
    world.StepSeconds(3);  // the clock is not at zero when the sign appears
    engine::GameObject* sign = world.CreateGameObject("PurchasedSign");
    sign->AddComponent<DeleteSign>();
    const engine::Ref<engine::GameObject> alive(sign);
    world.StepSeconds(0.95);
    EXPECT_TRUE(alive);
    world.StepSeconds(0.1);
    EXPECT_FALSE(alive);
}

}  // namespace

/*
 * Runs CheckAvailability in a new World for each of three support answers and reads which scene
 * ends up active. Both scenes are registered with loaders that just return true, so the cases
 * differ in the static arSupported hook alone.
 */
#include "module/wardrobe/CheckAvailability.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"

namespace {

TEST(CheckAvailability, LoadsTheArSceneOnlyWhereTheArFrameworkIsSupported) {
    struct Case {
        const char* label;
        std::function<bool()> supported;
        std::string expected;
    };
    const Case cases[] = {
        {"no AR framework", nullptr, "NoN_ARScene"},
        {"unsupported device", [] { return false; }, "NoN_ARScene"},
        {"supported device", [] { return true; }, "ARScene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine::World world;
        for (const char* name : {"ARScene", "NoN_ARScene"}) {
            world.sceneManager().RegisterBuiltInScene(name, std::string("Scene/") + name,
                                                      [](engine::Scene&, std::string&) { return true; });
        }
        CheckAvailability::arSupported = c.supported;
        world.CreateGameObject("Chooser")->AddComponent<CheckAvailability>();
        world.StepFrames(3);
        ASSERT_NE(world.sceneManager().GetActiveScene(), nullptr);
        EXPECT_EQ(world.sceneManager().GetActiveScene()->name(), c.expected);
    }
    // The hook is static and outlives the worlds above, so it is cleared here to keep the last
    // lambda from reaching later tests in the process.
    CheckAvailability::arSupported = nullptr;
}

}  // namespace

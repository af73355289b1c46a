/*
 * Checks that an addon controller spawns its list of templates under the object handed to it as
 * target, and that it spawns nothing while it has no target. Each test parses templates from JSON
 * text, loads a small scene with the controller, fills its list by hand and calls the controller
 * directly, without stepping a frame.
 */
#include <memory>
#include <string>

#include "InteractionFixture.h"
#include "engine/log/Log.h"
#include "module/interaction/BEXO_Addon_Controller.h"

namespace {

class BEXO_Addon_ControllerTest : public interaction_test::InteractionFixture {
protected:
    // The caller owns the template, while the controller's list is filled from raw pointers, so
    // keep the result in a local until spawning is done.
    std::unique_ptr<engine::ObjectTemplate> Template(const std::string& name) {
        std::string error;
        auto doc = engine::SceneDocument::Parse(
            R"({"template": {"name": ")" + name + R"(", "position": [0, 1, 0]}})", name + ".json", error);
        EXPECT_TRUE(doc) << error;
        return std::make_unique<engine::ObjectTemplate>(doc);
    }
};

TEST_F(BEXO_Addon_ControllerTest, AttachingTargetSpawnsEachAddonUnderTheCompanionUnderItsOwnName) {
    auto hat = Template("Party_Hat");
    auto wings = Template("Wings");
    Load(R"({"scene": "MainScene", "objects": [{"name": "Companion", "position": [5, 0, 0]},
      {"name": "Addons", "components": [{"type": "BEXO_Addon_Controller"}]}]})");
    auto* addons = Get<BEXO_Addon_Controller>("Addons");
    addons->Addons = {hat.get(), wings.get()};
    engine::ScopedLogCapture log;

    addons->AttachingTarget(Object("Companion"));
    engine::Transform* companion = Object("Companion")->transform();
    EXPECT_EQ(addons->Target_BEXO.get(), Object("Companion"));
    EXPECT_TRUE(log->Contains("spawinng addons"));
    ASSERT_EQ(companion->childCount(), 2u);
    EXPECT_EQ(companion->GetChild(0)->gameObject()->name(), "Party_Hat");
    EXPECT_EQ(companion->GetChild(1)->gameObject()->name(), "Wings");
    // The template's position (0, 1, 0) acts as an offset from the companion at (5, 0, 0), which
    // gives (5, 1, 0) in the world.
    EXPECT_TRUE(engine::Equals(companion->GetChild(0)->position(), engine::Vector3{5, 1, 0}));
}

TEST_F(BEXO_Addon_ControllerTest, WithoutATargetNothingIsSpawned) {
    auto hat = Template("Party_Hat");
    Load(
        R"({"scene": "MainScene", "objects": [{"name": "Addons", "components": [{"type": "BEXO_Addon_Controller"}]}]})");
    auto* addons = Get<BEXO_Addon_Controller>("Addons");
    addons->Addons = {hat.get()};
    const size_t before = world.objectCount();
    addons->SpawningAddons();
    EXPECT_EQ(world.objectCount(), before);
}

}  // namespace

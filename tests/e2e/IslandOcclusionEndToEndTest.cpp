// The island's scenery in the embedded content: a tree moved between the companion's camera and the
// companion is tinted by the occlusion manager and faded by the fader, and comes back when it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "module/interaction/AvatarOcclusionManager.h"
#include "module/interaction/FadingObject.h"
#include "module/interaction/OccludableObject.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vector3;

// Boots a Companion on the embedded content in a root folder of its own, waits for the loaded log
// line and the spawned companion, then navigates to the island and keeps its camera. Tests move
// scenery and advance time with Frames, then read the renderer and material state. The GameObject
// pointers belong to the world inside c, so they are dead once TearDown resets it.
class IslandOcclusion : public ::testing::Test {
protected:
    void SetUp() override {
        root = embedded::FreshRoot("companion-occlusion");
        companion::CompanionOptions o = embedded::Options(root);
        c = std::make_unique<companion::Companion>(std::move(o));
        ASSERT_TRUE(embedded::RunUntilLoaded(log, [&] { c->Tick(); }));
        // Spawning may come some ticks after the loaded line. The limit of 600 ticks turns a
        // companion that doesn't appear into a failed assertion instead of an endless loop.
        for (int i = 0; i < 600 && !c->world().Find("BEXO_v4(Clone)"); ++i) c->Tick();
        bexo = c->world().Find("BEXO_v4(Clone)");
        ASSERT_NE(bexo, nullptr);
        Frames(60);
        c->Send("GameManager", "GetDataFromReact", R"({"message_type":"navigation","target":"island"})");
        Frames(60);
        camera = bexo->transform()->Find("MainCamera")->gameObject();
        ASSERT_TRUE(camera->activeInHierarchy());
    }
    void TearDown() override {
        // The companion goes first, so that nothing of it still uses the folder when the folder is
        // deleted.
        c.reset();
        fs::remove_all(root);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) c->Tick();
    }
    // Half-way between the camera and the companion's chest.
    Vector3 OnTheLine() const {
        // With the camera at (0, 2, -4) and the companion at the origin, the chest is (0, 1, 0)
        // and the result is (0, 1.5, -2).
        const Vector3 from = camera->transform()->position();
        const Vector3 to = bexo->transform()->position() + Vector3{0, 1, 0};
        return (from + to) * 0.5f;
    }

    // Constructed before SetUp runs, so the capture already listens when the loading lines are
    // written.
    engine::ScopedLogCapture log;
    fs::path root;
    std::unique_ptr<companion::Companion> c;
    GameObject* bexo = nullptr;
    GameObject* camera = nullptr;
};

TEST_F(IslandOcclusion, ATreeBetweenCameraAndCompanionIsTintedAndFadedThenRestored) {
    auto* manager = camera->GetComponent<AvatarOcclusionManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->enabled());
    GameObject* tree = c->world().Find("island3/Tree_02");
    ASSERT_NE(tree, nullptr);
    auto* renderer = tree->GetComponent<engine::MeshRenderer>();
    auto* fading = tree->GetComponent<FadingObject>();
    ASSERT_NE(fading, nullptr);
    // The two effects are read in different places: the tint from the renderer's property block,
    // the fade from this material's alpha and render queue.
    engine::Material* material = fading->Materials.at(0).get();
    const Vector3 home = tree->transform()->position();
    EXPECT_FALSE(renderer->HasPropertyBlock());

    tree->transform()->setPosition(OnTheLine());
    Frames(7);  // one check interval, 0.1 s
    EXPECT_EQ(renderer->EffectiveColor("_BaseColor"), (engine::Color{1, 1, 1, 0.35f}));
    EXPECT_EQ(material->renderQueue(), 3000);
    // The tree is put back on the line before each frame, so it still blocks the view if camera or
    // companion moves during the fade. After 120 frames the loop gives up and the next check
    // reports the alpha reached.
    for (int i = 0; i < 120 && material->color().a > 0.33f; ++i) {
        tree->transform()->setPosition(OnTheLine());
        Frames(1);
    }
    EXPECT_FLOAT_EQ(material->color().a, 0.33f);

    tree->transform()->setPosition(home);
    Frames(7);
    EXPECT_FALSE(renderer->HasPropertyBlock());
    // The tint is gone after one check, but the fade back takes more frames. The loop waits for
    // the opaque queue, 2000, and the alpha and the tag are then expected to be restored with it.
    for (int i = 0; i < 120 && material->renderQueue() != 2000; ++i) Frames(1);
    EXPECT_EQ(material->renderQueue(), 2000);
    EXPECT_EQ(material->color().a, fading->InitialAlpha);
    EXPECT_EQ(material->GetTag("RenderType"), "Opaque");
}

}  // namespace

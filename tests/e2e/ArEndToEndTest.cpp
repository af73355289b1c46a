// The AR scene with the shipped recorded room, reached from the main scene of the embedded content:
// the pointer on the plane under the screen centre, placement by a tap on the pointer, reset, plane
// removal, the navigation mesh over the planes, and the order in which the pointer pipeline's raycasters
// take a tap (the UI, then the reticle's collider, then the planes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/ar/PlaneRaycaster.h"
#include "engine/ar/PlaneTracker.h"
#include "engine/ar/TrackedPlane.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/PointerEventData.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"
#include "engine/physics/NavMeshSurface.h"
#include "engine/platform/Screen.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vector3;

// Put on a plane's object by a test: notes the presses that reach the plane, by the plane's object name.
std::vector<std::string>& PlanePresses() {
    static std::vector<std::string> presses;
    return presses;
}

class PlanePressProbe : public engine::Component {
    ENGINE_COMPONENT(PlanePressProbe, engine::Component)
public:
    static void Describe(engine::TypeBuilder<PlanePressProbe>& t) {
        t.Method("OnPointerDown", &PlanePressProbe::OnPointerDown);
    }
    void OnPointerDown(engine::PointerEventData* e) {
        PlanePresses().push_back(gameObject()->name());
        at = e->pressWorldPosition;
    }
    Vector3 at;
};
ENGINE_REGISTER_COMPONENT(PlanePressProbe)

class ArEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        root = embedded::FreshRoot("companion-ar");
        companion::CompanionOptions o = embedded::Options(root);
        o.arRoom = embedded::ArRoom().string();
        c = std::make_unique<companion::Companion>(std::move(o));
        ASSERT_TRUE(embedded::RunUntilLoaded(log, [&] { Frames(1); }));
        for (int i = 0; i < 600 && !c->world().Find("BEXO_v4(Clone)"); ++i) Frames(1);
        ASSERT_NE(c->world().Find("BEXO_v4(Clone)"), nullptr);

        c->Send("ARSwitcher", "SwitchToARScene", "");
        for (int i = 0; i < 600 && ActiveScene() != "ARScene"; ++i) Frames(1);
        ASSERT_EQ(ActiveScene(), "ARScene");
        pointer = c->world().Find("PlacementPointer");
        ASSERT_NE(pointer, nullptr);
    }
    void TearDown() override {
        c.reset();
        fs::remove_all(root);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            script.Advance(c->world().Service<engine::Input>(), 1.0f / 60);
            c->Tick();
        }
    }
    std::string ActiveScene() {
        engine::Scene* s = c->world().sceneManager().GetActiveScene();
        return s ? s->name() : std::string();
    }
    size_t Companions() {
        size_t n = 0;
        for (engine::Scene* s : {c->world().sceneManager().GetActiveScene()}) {
            for (GameObject* root : s->GetRootGameObjects()) n += root->name() == "BEXO_v4(Clone)";
        }
        return n;
    }
    void Press(const char* button) {
        GameObject* go = c->world().Find(std::string("Canvas/") + button);
        ASSERT_NE(go, nullptr) << button;
        ASSERT_TRUE(go->GetComponent<engine::Button>()->Press()) << button;
        Frames(2);  // the destroy of a reset takes effect at the end of the frame
    }
    bool Shown(const char* path) {
        GameObject* go = c->world().Find(path);
        return go && go->activeInHierarchy();
    }
    engine::Vector2 Centre() const {
        // The whole centre pixel, as the placement asks for it.
        return {float(engine::Screen::Width() / 2),    // NOLINT(bugprone-integer-division)
                float(engine::Screen::Height() / 2)};  // NOLINT(bugprone-integer-division)
    }

    engine::ScopedLogCapture log;
    engine::ScriptedInput script;
    fs::path root;
    std::unique_ptr<companion::Companion> c;
    GameObject* pointer = nullptr;
};

// The recorded camera looks 40° down from 1.4 m, 1.5 m in front of the floor's centre: the screen centre
// is on the floor 1.4 / tan 40° ahead, once the floor has grown there (after 1 s).
constexpr float kCentreHitZ = -1.5f + 1.4f / 0.8390996f;

TEST_F(ArEndToEnd, ThePointerFollowsTheFloorAndATapOnItPlacesOneCompanion) {
    const Vector3 start = pointer->transform()->position();
    Frames(30);  // the floor is still small: nothing under the centre
    EXPECT_EQ(pointer->transform()->position(), start);

    Frames(60);
    auto* raycaster = c->world().FindObjectOfType<engine::PlaneRaycaster>();
    ASSERT_NE(raycaster, nullptr);
    std::vector<engine::PlaneHit> hits;
    ASSERT_TRUE(raycaster->Raycast(Centre(), hits));
    EXPECT_EQ(hits.front().trackableId, "floor");
    const Vector3 p = pointer->transform()->position();
    EXPECT_NEAR(p.x, 0, 1e-3);
    EXPECT_NEAR(p.y, 0, 1e-3);
    EXPECT_NEAR(p.z, kCentreHitZ, 1e-3);
    EXPECT_EQ(p, hits.front().pose.position);
    EXPECT_EQ(pointer->transform()->rotation(), hits.front().pose.rotation);
    // On the floor the pointer's shadow is at its biggest and most opaque.
    EXPECT_NEAR(c->world()
                    .Find("PlacementPointer/ShadowHolder/PointerShadow")
                    ->GetComponent<engine::Renderer>()
                    ->sharedMaterial()
                    ->color()
                    .a,
                0.7f, 1e-5);
    EXPECT_TRUE(Shown("PlacementPointer/Reticle"));
    EXPECT_TRUE(Shown("Canvas/PlacementButton"));
    EXPECT_FALSE(Shown("Canvas/ResetButton"));

    script.Tap(Centre());
    Frames(3);
    ASSERT_EQ(Companions(), 1u);
    GameObject* placed = nullptr;
    for (GameObject* r : c->world().sceneManager().GetActiveScene()->GetRootGameObjects())
        if (r->name() == "BEXO_v4(Clone)") placed = r;
    EXPECT_EQ(placed->transform()->position(), p);
    EXPECT_FALSE(Shown("PlacementPointer/Reticle"));
    EXPECT_FALSE(Shown("Canvas/PlacementButton"));
    EXPECT_TRUE(Shown("Canvas/ResetButton"));
    EXPECT_TRUE(Shown("Canvas/CameraButton"));

    Press("ResetButton");
    EXPECT_EQ(Companions(), 0u);
    EXPECT_TRUE(Shown("PlacementPointer/Reticle"));
    EXPECT_FALSE(Shown("Canvas/ResetButton"));

    Press("PlacementButton");
    Press("ResetButton");
    Press("PlacementButton");
    EXPECT_EQ(Companions(), 1u);
    EXPECT_FALSE(Shown("PlacementPointer/Reticle"));
}

TEST_F(ArEndToEnd, ATapGoesToTheButtonOverAPlaneThenTheReticleAndOnlyThenThePlane) {
    PlanePresses().clear();
    Frames(3 * 60);  // every plane at its full size
    auto* raycaster = c->world().FindObjectOfType<engine::PlaneRaycaster>();
    auto* tracker = c->world().FindObjectOfType<engine::PlaneTracker>();
    ASSERT_EQ(tracker->count(), 3u);
    for (engine::TrackedPlane* plane : tracker->trackables())
        plane->gameObject()->AddComponent<PlanePressProbe>();
    std::vector<engine::PlaneHit> hits;

    // Below the reticle and clear of the buttons nothing but the floor is there: it gets the tap, at the
    // point of the floor under it, and nothing is placed.
    const engine::Vector2 open{540, 700};
    ASSERT_TRUE(raycaster->Raycast(open, hits));
    ASSERT_EQ(hits.front().trackableId, "floor");
    script.Tap(open);
    Frames(3);
    EXPECT_EQ(PlanePresses(), std::vector<std::string>{"TrackedPlane floor"});
    auto* floor = tracker->GetPlane("floor")->GetComponent<PlanePressProbe>();
    EXPECT_NEAR(floor->at.y, 0, 1e-4);
    EXPECT_NEAR(floor->at.z, hits.front().pose.position.z, 1e-4);
    EXPECT_EQ(Companions(), 0u);

    // The reticle's collider stands on the floor and takes the tap before it.
    script.Tap(Centre());
    Frames(3);
    EXPECT_EQ(Companions(), 1u);
    EXPECT_EQ(PlanePresses().size(), 1u);

    // "Canvas/RemovePlanesButton" of the shipped scene is drawn over the wall: the button takes the tap.
    const engine::Vector2 button{940, 1800};
    ASSERT_TRUE(raycaster->Raycast(button, hits));
    ASSERT_EQ(hits.front().trackableId, "wall");
    script.Tap(button);
    Frames(3);
    EXPECT_EQ(tracker->count(), 0u);
    EXPECT_EQ(PlanePresses().size(), 1u);
    EXPECT_EQ(Companions(), 1u);
}

TEST_F(ArEndToEnd, WithNoPlaneUnderTheCentreThePointerStaysAndRemovingThePlanesEmptiesTheSet) {
    Frames(120);
    EXPECT_NEAR(pointer->transform()->position().z, kCentreHitZ, 1e-3);
    Frames(8 * 60);  // the recorded camera turns up, over the wall, to the ceiling from 8 s to 9 s
    auto* raycaster = c->world().FindObjectOfType<engine::PlaneRaycaster>();
    std::vector<engine::PlaneHit> hits;
    EXPECT_FALSE(raycaster->Raycast(Centre(), hits));
    const Vector3 last = pointer->transform()->position();
    EXPECT_NEAR(last.z, 3, 1e-3);  // the last plane the centre crossed was the wall
    Frames(60);
    EXPECT_EQ(pointer->transform()->position(), last);
    // The pointer's shadow, drawn with its own copy of the shipped shadow material, is fainter and smaller
    // the higher the pointer: from alpha 0.7 and scale 0.25 on the floor towards 0.5 and 0.01 at 10 m.
    GameObject* shadow = c->world().Find("PlacementPointer/ShadowHolder/PointerShadow");
    ASSERT_NE(shadow, nullptr);
    const engine::Material* drawn = shadow->GetComponent<engine::Renderer>()->sharedMaterial();
    ASSERT_NE(drawn, nullptr);
    ASSERT_GT(last.y, 0.5f);
    EXPECT_NEAR(drawn->color().a, 0.7f - last.y / 10 * 0.2f, 1e-5);
    EXPECT_NEAR(shadow->transform()->localScale().x, 0.25f - last.y / 10 * 0.24f, 1e-5);

    auto* tracker = c->world().FindObjectOfType<engine::PlaneTracker>();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->count(), 3u);
    EXPECT_NE(tracker->GetPlane("wall"), nullptr);
    EXPECT_FALSE(tracker->GetPlane("wall")->isHorizontal());
    Press("RemovePlanesButton");
    EXPECT_EQ(tracker->count(), 0u);
    EXPECT_EQ(c->world().FindObjectsOfType<engine::TrackedPlane>().size(), 0u);
}

TEST_F(ArEndToEnd, TheNavigationMeshCoversTheFloorAndIsRebuiltOnlyWhenThePlanesChange) {
    auto* surface = c->world().Find("NavMesh")->GetComponent<engine::NavMeshSurface>();
    ASSERT_NE(surface, nullptr);
    Frames(3 * 60);  // every plane has had its last update (the wall's at 2.5 s)
    ASSERT_GT(surface->polygonCount(), 0);
    const int builds = surface->buildCount();
    EXPECT_GE(builds, 3);
    EXPECT_LE(builds, 8);  // once per change of the planes, not once a frame
    Frames(60);
    EXPECT_EQ(surface->buildCount(), builds);

    std::vector<Vector3> path;
    ASSERT_TRUE(surface->CalculatePath({-1.5f, 0, -0.2f}, {1.5f, 0, 2.5f}, path));
    ASSERT_GE(path.size(), 2u);
    EXPECT_NEAR(path.front().x, -1.5f, 0.1f);
    EXPECT_NEAR(path.back().z, 2.5f, 0.1f);
    for (const Vector3& corner : path) EXPECT_NEAR(corner.y, 0, 0.1f);
    EXPECT_FALSE(surface->CalculatePath({-1.5f, 0, -0.2f}, {6, 0, 6}, path));  // off every plane
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(surface->CalculatePath({-1.5f, 0, -0.2f}, {1.2f, 0.75f, 1.6f}, path));  // up on the table
    Vector3 onTable;
    EXPECT_TRUE(surface->SamplePosition({1.2f, 0.8f, 1.6f}, onTable, 0.2f));

    Press("RemovePlanesButton");
    Frames(2);
    EXPECT_EQ(surface->polygonCount(), 0);  // paths over planes that went would be wrong
    EXPECT_FALSE(surface->CalculatePath({-1.5f, 0, -0.2f}, {1.5f, 0, 2.5f}, path));
}

}  // namespace

// Occlusion fading: the occlusion manager's tint on scenery between the camera and the companion, and the
// fader's transparent rendering with its smooth alpha.
#include <memory>
#include <string>

#include "InteractionFixture.h"
#include "engine/log/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "module/interaction/AvatarOcclusionManager.h"
#include "module/interaction/FadeObjectBlackingObject.h"
#include "module/interaction/FadingObject.h"
#include "module/interaction/OccludableObject.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector3;
using interaction_test::InteractionFixture;

// A layer index, as setLayer takes it; the components under test take the bit mask below instead,
// here 1 << 9 = 512.
constexpr int kObstacles = 9;
constexpr int kObstacleMask = 1 << kObstacles;
// Nothing in this fixture sets a tint, so this has to match the default of the components under
// test.
const Color kTint{1, 1, 1, 0.35f};

// Builds the camera and the companion in code instead of loading JSON. Each test then adds its own
// scenery with Tree() and puts either the manager or the fader on the camera.
class OcclusionFadingTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        camera = world.CreateGameObject("Camera", scene);
        camera->transform()->setPosition({0, 1, -10});
        camera->AddComponent<engine::Camera>();
        companion = world.CreateGameObject("Companion", scene);
        GameObject* body = world.CreateGameObject("Body", scene);
        body->transform()->SetParent(companion->transform(), false);
        body->transform()->setLocalPosition({0, 1, -0.5f});
        // The body is given everything that makes scenery tintable: the obstacle layer, a
        // collider, a renderer and an OccludableObject. If it stays untinted, that is because it
        // belongs to the companion and not because a part is missing.
        body->setLayer(kObstacles);
        body->AddComponent<engine::BoxCollider>();
        body->AddComponent<engine::MeshRenderer>()->setSharedMaterials({bark.get()});
        // Has to come after the renderer, because OccludableObject looks for renderers as soon as
        // it is added and disables itself when it finds none.
        body->AddComponent<OccludableObject>();
    }
    // Scenery on the obstacle layer with a collider and a renderer of its own material copy.
    GameObject* Tree(const std::string& name, Vector3 at) {
        GameObject* go = world.CreateGameObject(name, scene);
        go->transform()->setPosition(at);
        go->setLayer(kObstacles);
        go->AddComponent<engine::BoxCollider>();
        // Two material slots let the tests check that tinting and fading reach the second slot as
        // well as the first.
        go->AddComponent<engine::MeshRenderer>()->setSharedMaterials({bark.get(), leaves.get()});
        return go;
    }
    static engine::MeshRenderer* RendererOf(GameObject* go) {
        return go->GetComponent<engine::MeshRenderer>();
    }
    // The fields are set after AddComponent but before the next Step, so a test can still change
    // them, for example by clearing the mask, before the first frame runs.
    AvatarOcclusionManager* Manager() {
        auto* m = camera->AddComponent<AvatarOcclusionManager>();
        m->avatarTarget = companion->transform();
        m->obstacleLayers = kObstacleMask;
        return m;
    }
    FadeObjectBlackingObject* Fader() {
        auto* f = camera->AddComponent<FadeObjectBlackingObject>();
        f->Camera = camera->GetComponent<engine::Camera>();
        f->Target = companion->transform();
        f->LayerMask = kObstacleMask;
        return f;
    }

    // The fixture owns both materials and the renderers receive plain pointers, so they have to
    // live as long as frames are being stepped.
    std::unique_ptr<engine::Material> bark = Mat("Mat_Bark");
    std::unique_ptr<engine::Material> leaves = Mat("Mat_Leaves");
    GameObject* camera = nullptr;
    GameObject* companion = nullptr;

private:
    static std::unique_ptr<engine::Material> Mat(const char* name) {
        auto m = std::make_unique<engine::Material>(name, nullptr);
        // Both colour properties start with alpha 1, so a lower alpha seen later comes from the
        // code under test.
        m->SetColor("_BaseColor", {0.1f, 0.5f, 0.1f, 1});
        m->SetColor("_Color", {0.1f, 0.5f, 0.1f, 1});
        return m;
    }
};

TEST_F(OcclusionFadingTest, ATreeOnTheLineIsTintedWithinOneCheckAndRestoredAtTheFirstCheckAfterItLeaves) {
    GameObject* tree = Tree("Tree_01", {4, 1, -5});
    tree->AddComponent<OccludableObject>();
    AvatarOcclusionManager* manager = Manager();
    // Twelve frames span two check intervals, so the missing property block shows that a tree at x
    // = 4 is off the line, not that no check has run yet.
    Step(12);
    EXPECT_FALSE(RendererOf(tree)->HasPropertyBlock());

    tree->transform()->setPosition({0, 1.5f, -5});
    Step(6);  // one check interval at 60 frames a second
    EXPECT_EQ(RendererOf(tree)->EffectiveColor("_BaseColor"), kTint);
    EXPECT_EQ(RendererOf(tree)->EffectiveColor("_BaseColor", 1), kTint);
    EXPECT_EQ(bark->GetColor("_BaseColor").a, 1);  // through overrides, not the materials
    ASSERT_EQ(manager->currentlyOccluding.size(), 1u);
    // The companion's own collider on the line is never tinted.
    EXPECT_FALSE(RendererOf(companion->transform()->Find("Body")->gameObject())->HasPropertyBlock());

    // Moving the tree aside is enough: the next check finds it gone, clears its override and drops
    // it from currentlyOccluding.
    tree->transform()->setPosition({4, 1, -5});
    Step(6);
    EXPECT_FALSE(RendererOf(tree)->HasPropertyBlock());
    EXPECT_TRUE(manager->currentlyOccluding.empty());

    tree->transform()->setPosition({0, 1.5f, -5});
    Step(6);
    // The tree must be tinted again first, otherwise the revert on disabling would have nothing to
    // undo and the check after it would prove nothing.
    ASSERT_TRUE(RendererOf(tree)->HasPropertyBlock());
    manager->setEnabled(false);  // stops the checks and reverts everything
    EXPECT_FALSE(RendererOf(tree)->HasPropertyBlock());
    manager->setEnabled(true);
    // The tree still stands on the line for two full intervals, so a check that had resumed would
    // have tinted it.
    Step(12);
    EXPECT_FALSE(RendererOf(tree)->HasPropertyBlock());  // not restarted
}

// Two grades of faulty setup are told apart: without a camera and target the manager logs and
// disables itself, while an empty mask produces a message but leaves it enabled.
TEST_F(OcclusionFadingTest, TheManagerNeedsACameraAndATargetAndWarnsOnAnEmptyMask) {
    engine::ScopedLogCapture log;
    auto* m = world.CreateGameObject("NoCamera", scene)->AddComponent<AvatarOcclusionManager>();
    Step();
    EXPECT_TRUE(
        log->Contains("AvatarOcclusionManager requires both View Camera and Avatar Target assigned!"));
    EXPECT_FALSE(m->enabled());

    auto* noMask = Manager();
    noMask->obstacleLayers = 0;
    Step();
    EXPECT_TRUE(log->Contains(
        "AvatarOcclusionManager: Obstacle Layers mask is not set. No objects will be detected!"));
    EXPECT_TRUE(noMask->enabled());

    GameObject* bare = world.CreateGameObject("Rock_Bare", scene);
    auto* occludable = bare->AddComponent<OccludableObject>();
    // No Step comes before this check, so the message and the disabling must happen while the
    // component is being added.
    EXPECT_TRUE(log->Contains("OccludableObject on Rock_Bare found no Renderers!"));
    EXPECT_FALSE(occludable->enabled());
}

TEST_F(OcclusionFadingTest, TheFaderFadesBlockersSmoothlyAndReturnsThemToOpaque) {
    GameObject* rock = Tree("Rock_01", {0, 1.5f, -5});
    auto* fading = rock->AddComponent<FadingObject>();
    FadeObjectBlackingObject* fader = Fader();
    // The material list is already filled before any frame has run. The pointer taken from it
    // below is used to the end of the test, so the fader must keep changing these same instances
    // and not replace them.
    ASSERT_EQ(fading->Materials.size(), 2u);
    engine::Material* first = fading->Materials[0].get();
    EXPECT_NE(first, bark.get());  // the renderer's own copy
    EXPECT_EQ(fading->InitialAlpha, 1);

    // One frame is enough to switch the whole render state to transparent, although the alpha has
    // barely started to fall. The switch has to come first for a partial alpha to show.
    Step();
    EXPECT_EQ(first->renderQueue(), 3000);
    EXPECT_EQ(first->GetInt("_SrcBlend"), 5);
    EXPECT_EQ(first->GetInt("_DstBlend"), 10);
    EXPECT_EQ(first->GetInt("_ZWrite"), 0);
    EXPECT_EQ(first->GetInt("_Surface"), 1);
    EXPECT_FALSE(first->GetShaderPassEnabled("DepthOnly"));
    EXPECT_TRUE(first->GetShaderPassEnabled("ShadowCaster"));  // shadows retained
    EXPECT_EQ(first->GetTag("RenderType"), "Transparent");
    EXPECT_TRUE(first->IsKeywordEnabled("_SURFACE_TYPE_TRANSPARENT"));
    EXPECT_TRUE(first->IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));

    float previous = first->color().a;
    // Starts at 1 to count the Step above. The limit of 200 ends the loop if the alpha never
    // reaches its target.
    int frames = 1;
    while (first->color().a > fader->FadedAlpha && frames < 200) {
        Step();
        ++frames;
        EXPECT_LE(first->color().a, previous);
        EXPECT_GE(previous - first->color().a, 0);
        EXPECT_LT(previous - first->color().a, 0.02f);  // smooth: about 0.67 / 60 a frame
        previous = first->color().a;
    }
    EXPECT_NEAR(frames, 62, 2);  // about one second
    EXPECT_FLOAT_EQ(first->color().a, 0.33f);
    EXPECT_FLOAT_EQ(fading->Materials[1]->color().a, 0.33f);
    // The alpha reaches its final value before the task is removed, so one more frame is allowed
    // for the cleanup.
    Step();
    EXPECT_TRUE(fader->RunningTasks.empty());  // the fade ended and forgot itself

    // Half-way through a second fade-out it stops blocking: it fades in at once and ends opaque.
    rock->transform()->setPosition({6, 1, -5});
    // Ninety frames are 1.5 s, longer than the fade of about one second, so the rock is fully
    // opaque before it blocks the view again.
    Step(90);
    EXPECT_EQ(first->renderQueue(), 2000);
    rock->transform()->setPosition({0, 1.5f, -5});
    // Half a second of fading gives about 1 - 0.67 / 2 = 0.67, in the middle of the bounds below.
    Step(30);
    const float halfWay = first->color().a;
    EXPECT_GT(halfWay, 0.4f);
    EXPECT_LT(halfWay, 0.9f);
    rock->transform()->setPosition({6, 1, -5});
    Step(2);
    // The fade-in does not continue from about 0.67 but jumps to the faded 0.33 and climbs from
    // there, so after two frames the alpha is only about 0.35. The rising check must therefore
    // take its starting value after this jump.
    EXPECT_LT(first->color().a, 0.5f);  // a new fade starts from the faded value
    previous = first->color().a;
    for (int i = 0; i < 90 && first->renderQueue() != 2000; ++i) {
        Step();
        EXPECT_GE(first->color().a, previous);
        previous = first->color().a;
    }
    // Exact equality is meant: the fade has to finish on the initial alpha itself, not merely near
    // it.
    EXPECT_EQ(first->color().a, 1);
    EXPECT_EQ(first->renderQueue(), 2000);
    EXPECT_EQ(first->GetInt("_SrcBlend"), 1);
    EXPECT_EQ(first->GetInt("_DstBlend"), 0);
    EXPECT_EQ(first->GetInt("_ZWrite"), 1);
    EXPECT_EQ(first->GetInt("_Surface"), 0);
    EXPECT_TRUE(first->GetShaderPassEnabled("DepthOnly"));
    EXPECT_EQ(first->GetTag("RenderType"), "Opaque");
    EXPECT_FALSE(first->IsKeywordEnabled("_SURFACE_TYPE_TRANSPARENT"));
    EXPECT_TRUE(fader->ObjectsBlockingView.empty());
}

TEST_F(OcclusionFadingTest, AtMostTenBlockersFadeAndFadersAtOnePositionAreOne) {
    std::vector<FadingObject*> blockers;
    for (int i = 0; i < 12; ++i) {
        GameObject* go = Tree("Rock_" + std::to_string(i), {0, 1, -9.0f + 0.6f * float(i)});
        // Centres are 0.6 apart, so boxes 0.5 deep leave gaps of 0.1 and stay separate along the
        // line from z = -9 to z = -2.4.
        go->GetComponent<engine::BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        blockers.push_back(go->AddComponent<FadingObject>());
    }
    FadeObjectBlackingObject* fader = Fader();
    Step(3);
    EXPECT_EQ(fader->ObjectsBlockingView.size(), 10u);
    int faded = 0;
    // Adds 1 for each blocker whose first material has moved to the transparent queue.
    for (FadingObject* b : blockers) faded += b->Materials[0]->renderQueue() == 3000;
    EXPECT_EQ(faded, 10);
    EXPECT_EQ(blockers[11]->Materials[0]->renderQueue(), 2000);  // the farthest two are not seen

    EXPECT_TRUE(blockers[0]->Equals(*blockers[0]));
    EXPECT_FALSE(blockers[0]->Equals(*blockers[1]));
    // Equality and hash depend on the position, not on the object's identity, so a fader created
    // at the same spot counts as the same one. Code that keeps faders in a hashed collection has
    // to allow for this.
    GameObject* twin = Tree("Twin", blockers[0]->Position);
    auto* twinFader = twin->AddComponent<FadingObject>();
    EXPECT_TRUE(twinFader->Equals(*blockers[0]));
    EXPECT_EQ(twinFader->GetHashCode(), blockers[0]->GetHashCode());
}

}  // namespace

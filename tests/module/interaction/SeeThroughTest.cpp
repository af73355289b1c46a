// The see-through trees of `cameraSetup`, the see-through occluder of `CameraSeeThrough`, and the
// material swap of `CameraBehindView` they both drive.
#include <memory>
#include <string>

#include "InteractionFixture.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "module/interaction/CameraBehindView.h"
#include "module/interaction/CameraSeeThrough.h"
#include "module/interaction/cameraSetup.h"

namespace {

using engine::GameObject;
using engine::Material;
using engine::Vector3;
using interaction_test::InteractionFixture;

class SeeThroughTest : public InteractionFixture {
protected:
    // An object with a box collider whose renderer starts with the opaque material.
    GameObject* Occluder(const std::string& name, const std::string& tag, Vector3 position) {
        // The collider is what a ray can meet, the renderer is what changes its look, and the view
        // ties the two material lists to that renderer. The object keeps the given tag, because
        // one of the tests selects by tag.
        GameObject* go = world.CreateGameObject(name, scene);
        go->setTag(tag);
        go->transform()->setPosition(position);
        go->AddComponent<engine::BoxCollider>();
        auto* renderer = go->AddComponent<engine::MeshRenderer>();
        renderer->setSharedMaterials({opaque.get()});
        auto* view = go->AddComponent<CameraBehindView>();
        // Both lists have a single entry, like the renderer's own material list, so a swap shows
        // `glass` and a restore shows `opaque` again.
        view->OriginalMaterial = {opaque.get()};
        view->See_ThroughMat = {glass.get()};
        view->Contents = {renderer};
        return go;
    }
    static Material* Shown(GameObject* go) {
        return go->GetComponent<engine::MeshRenderer>()->sharedMaterial();
    }

    // The fixture owns the materials, while renderers and views get raw pointers; the tests
    // therefore compare addresses, not contents.
    std::unique_ptr<Material> opaque = std::make_unique<Material>("Mat_Tree", nullptr);
    std::unique_ptr<Material> glass = std::make_unique<Material>("Mat_Tree_SeeThrough", nullptr);
    // Neither list of the view holds this one. A renderer that still shows it has had no swap and
    // no restore since the test set it.
    std::unique_ptr<Material> marker = std::make_unique<Material>("Mat_Marker", nullptr);
};

TEST_F(SeeThroughTest, TreesOnTheCentreRayTurnSeeThroughAndGetTheirMaterialsBackExactlyOnce) {
    GameObject* camera = world.CreateGameObject("Main Camera", scene);
    camera->AddComponent<engine::Camera>();
    // The trees at z 5 and z 10 are within the 50 units, the one at z 80 is not.
    camera->AddComponent<cameraSetup>()->maxDistance = 50;
    GameObject* nearTree = Occluder("NearTree", "Tree", {0, 0, 5});
    GameObject* farTree = Occluder("FarTree", "Tree", {0, 0, 10});
    // On the same ray between the two trees but without their tag: it keeps its material and must
    // not hide the far tree behind it.
    GameObject* rock = Occluder("Rock", "Untagged", {0, 0, 7});
    GameObject* beyond = Occluder("Beyond", "Tree", {0, 0, 80});

    Step();
    EXPECT_EQ(Shown(nearTree), glass.get());
    EXPECT_EQ(Shown(farTree), glass.get());
    EXPECT_EQ(Shown(rock), opaque.get());
    EXPECT_EQ(Shown(beyond), opaque.get());
    EXPECT_EQ(camera->GetComponent<cameraSetup>()->lastHitTrees.size(), 2u);

    // Five units sideways takes the tree off the ray, so the next step has to restore it while the
    // far tree stays see-through.
    nearTree->transform()->setPosition({5, 0, 5});
    Step();
    EXPECT_EQ(Shown(nearTree), opaque.get());
    EXPECT_EQ(Shown(farTree), glass.get());

    // The tree has had its restore by now; one repeated on a later frame would replace the marker
    // with `opaque`.
    nearTree->GetComponent<engine::MeshRenderer>()->setSharedMaterials({marker.get()});
    Step(3);
    EXPECT_EQ(Shown(nearTree), marker.get());  // not restored a second time
}

TEST_F(SeeThroughTest, TheFirstObjectBetweenCameraAndCompanionIsSeeThroughUntilItLeaves) {
    world.CreateGameObject("BEXO_v4(Clone)", scene);
    GameObject* camera = world.CreateGameObject("MainCamera", scene);
    // The line of sight starts at z -10 and ends at the companion, which stays at its initial
    // position. The wall at z -6 stands on that line, the bush at x 3 beside it.
    camera->transform()->setPosition({0, 0, -10});
    camera->AddComponent<CameraSeeThrough>()->Target_Bexo = world.Find("BEXO_v4(Clone)");
    GameObject* wall = Occluder("Wall", "Untagged", {0, 0, -6});
    GameObject* bush = Occluder("Bush", "Untagged", {3, 0, -3});
    auto* seeThrough = camera->GetComponent<CameraSeeThrough>();

    Step();
    EXPECT_EQ(Shown(wall), glass.get());
    EXPECT_EQ(seeThrough->lastHitObject.get(), wall);

    // The same object again sends nothing.
    wall->GetComponent<engine::MeshRenderer>()->setSharedMaterials({marker.get()});
    Step();
    EXPECT_EQ(Shown(wall), marker.get());

    // Both objects move before a single step, which must then restore the old occluder and swap
    // the new one together.
    wall->transform()->setPosition({-3, 0, -6});
    bush->transform()->setPosition({0, 0, -3});
    Step();
    EXPECT_EQ(Shown(wall), opaque.get());
    EXPECT_EQ(Shown(bush), glass.get());

    // Nothing is left in between, so the last occluder is restored and the reference to it
    // emptied.
    bush->transform()->setPosition({3, 0, -3});
    Step();
    EXPECT_EQ(Shown(bush), opaque.get());
    EXPECT_FALSE(seeThrough->lastHitObject);
}

}  // namespace

/*
 * Checks the camera's conversions between screen and world space and the choice of the main
 * camera. The conversions depend on the screen size set in SetUp, the camera's transform and its
 * lens fields, so the tests change one field and compare against the transform's own axes. The
 * choice of main camera depends on tag, enabled state, active object and creation order within the
 * fixture's world.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"

namespace engine {
namespace {

class CameraTest : public ::testing::Test {
protected:
    // A fixed size gives the tests round figures: the centre is (500, 1000) and the aspect is 1000
    // / 2000 = 0.5.
    void SetUp() override { Screen::SetSize(1000, 2000); }

    // The camera sits off the origin and is turned about two axes, so a conversion that ignored
    // the transform would fail the comparisons.
    Camera* MakeCamera(const char* name = "MainCamera", const char* tag = "MainCamera") {
        GameObject* go = world.CreateGameObject(name);
        go->setTag(tag);
        go->transform()->setPosition({1, 2, -3});
        go->transform()->setEulerAngles({20, 30, 0});
        return go->AddComponent<Camera>();
    }

    World world;
};

TEST_F(CameraTest, RayFromTheScreenCentreStartsOnTheNearPlaneAndLooksForward) {
    Camera* camera = MakeCamera();
    camera->nearClipPlane = 0.5f;
    const Transform* t = camera->transform();
    const Ray ray = camera->ScreenPointToRay({500, 1000, 0});
    EXPECT_TRUE(Equals(ray.direction, t->forward(), 1e-5f));
    EXPECT_TRUE(Equals(ray.origin, t->position() + t->forward() * 0.5f, 1e-5f));

    // Orthographic rays are parallel, so even one from the corner (0, 0) points straight along
    // forward.
    camera->orthographic = true;
    const Ray flat = camera->ScreenPointToRay({0, 0, 0});
    EXPECT_TRUE(Equals(flat.direction, t->forward(), 1e-5f));
}

TEST_F(CameraTest, RayThroughTheTopEdgeLeansByHalfTheFieldOfView) {
    Camera* camera = MakeCamera();
    camera->fieldOfView = 40;
    // The field of view is vertical: y = 2000 is the top edge, half of 40 degrees from the centre,
    // hence the 20 below.
    const Ray ray = camera->ScreenPointToRay({500, 2000, 0});
    EXPECT_NEAR(Vector3::Angle(ray.direction, camera->transform()->forward()), 20.0f, 1e-3f);
    // The angle alone would be the same for the bottom edge; the sign of the dot product tells up
    // from down.
    EXPECT_GT(Vector3::Dot(ray.direction, camera->transform()->up()), 0.0f);
    EXPECT_FLOAT_EQ(camera->aspect(), 0.5f);
}

TEST_F(CameraTest, ScreenAndWorldPointsConvertBackAndForth) {
    Camera* camera = MakeCamera();
    // The z of a screen point is its depth in front of the camera in world units, not a pixel
    // value.
    const Vector3 screenPoints[] = {{500, 1000, 10}, {0, 0, 1}, {1000, 2000, 3}, {250, 1800, 0.3f}};
    for (bool orthographic : {false, true}) {
        camera->orthographic = orthographic;
        for (const Vector3& s : screenPoints) {
            const Vector3 world = camera->ScreenToWorldPoint(s);
            EXPECT_TRUE(Equals(camera->WorldToScreenPoint(world), s, 1e-2f))
                << orthographic << " " << s.x << "," << s.y;
        }
    }
    camera->orthographic = false;
    // A point straight ahead lands in the middle of the screen at its distance.
    const Vector3 ahead = camera->transform()->position() + camera->transform()->forward() * 7.0f;
    EXPECT_TRUE(Equals(camera->WorldToScreenPoint(ahead), Vector3{500, 1000, 7}, 1e-3f));
}

TEST_F(CameraTest, MainIsTheFirstActiveEnabledCameraTaggedMainCamera) {
    Camera* untagged = MakeCamera("ModelCamera", "Untagged");
    Camera* disabled = MakeCamera("Off");
    disabled->setEnabled(false);
    Camera* inactive = MakeCamera("Hidden");
    inactive->gameObject()->SetActive(false);
    // Each of the three fails one condition: the tag, the component being enabled, the object
    // being active.
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* main = MakeCamera();
    Camera* second = MakeCamera("Second");
    EXPECT_EQ(Camera::main(), main);
    main->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), second);
    main->gameObject()->SetActive(true);
    EXPECT_EQ(Camera::main(), main);  // first by creation, not by the latest enable
    Camera* third = MakeCamera("Third");
    world.DestroyImmediate(main->gameObject());  // the world's registry refills the slot with the last camera
    // The refill puts the third camera in the destroyed one's place, ahead of the second. The
    // second must still win, so the choice cannot rest on registry order alone.
    EXPECT_EQ(Camera::main(), second);
    disabled->setEnabled(true);
    // Created before the second camera, so it takes over as soon as it is enabled.
    EXPECT_EQ(Camera::main(), disabled);
    (void)untagged;
    (void)third;
}

}  // namespace
}  // namespace engine

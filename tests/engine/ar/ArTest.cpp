// The AR layer over a recorded room: reading rooms, the plane tracker's set over time, raycasts against
// the planes and the live camera texture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/ar/ArDevice.h"
#include "engine/ar/ArTrackingSession.h"
#include "engine/ar/LiveCameraTexture.h"
#include "engine/ar/PlaneRaycaster.h"
#include "engine/ar/PlaneTracker.h"
#include "engine/ar/RecordedRoom.h"
#include "engine/ar/TrackedPlane.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;

// A floor that grows at 1 s and goes at 5 s; an L-shaped shelf; a wall.
constexpr const char* kRoom = R"({
  "pose": [{"time": 0, "position": [0, 2, 0], "rotation": [90, 0, 0]}],
  "planes": [
    {"id": "floor", "updates": [
       {"time": 0.5, "position": [0, 0, 0], "boundary": [[-1, -1], [1, -1], [1, 1], [-1, 1]]},
       {"time": 1.0, "position": [0, 0, 0], "boundary": [[-3, -3], [3, -3], [3, 3], [-3, 3]]}],
     "removed": 5},
    {"id": "shelf", "updates": [
       {"time": 0.5, "position": [0, 1, 0],
        "boundary": [[0, 0], [2, 0], [2, 0.5], [0.5, 0.5], [0.5, 2], [0, 2]]}]},
    {"id": "wall", "alignment": "vertical", "updates": [
       {"time": 0.5, "position": [0, 1, 4], "rotation": [-90, 0, 0],
        "boundary": [[-2, -1], [2, -1], [2, 1], [-2, 1]]}]}
  ]})";

// Replays a small JSON room through a world and checks what the session, the plane tracker and the
// raycaster report at chosen moments. The fixture hands the room to the ArDevice service, then
// builds a camera, a session that moves that camera, and one origin object carrying both tracker
// and raycaster. Its tests step the world to a time in the room's script and then look at the
// planes tracked there. The two tests after them use no fixture: one feeds malformed rooms to the
// parser, the other plays a room's camera pictures into a texture.
class ArTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        room = RecordedRoom::Parse(kRoom, ".", error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointers set below without checking them.
        ASSERT_NE(room, nullptr) << error;
        world.Service<ArDevice>().SetRoom(room);
        GameObject* cam = world.CreateGameObject("AR Camera");
        camera = cam->AddComponent<Camera>();
        session = world.CreateGameObject("AR Session")->AddComponent<ArTrackingSession>();
        // The session puts the recorded device pose on this camera; the raycast from a screen
        // point relies on that.
        session->deviceCamera = camera;
        GameObject* origin = world.CreateGameObject("AR Origin");
        tracker = origin->AddComponent<PlaneTracker>();
        raycaster = origin->AddComponent<PlaneRaycaster>();
    }
    // Steps until the session's own clock, not the world's, reaches the target, so it works again
    // after Reset has put that clock back and does nothing if the time has passed. The 1e-6
    // absorbs rounding: five steps of 0.1 may sum to just under 0.5 and would otherwise cost a
    // sixth. The session must be enabled, since the loop cannot end while the clock is held.
    void StepTo(double seconds) {
        while (session->trackingTime() < seconds - 1e-6) world.Step(0.1);
    }
    // Keeps the tracker's own order, so a comparison checks the order in which planes were taken
    // up as well as which ones are there.
    std::vector<std::string> Ids() const {
        std::vector<std::string> out;
        for (TrackedPlane* p : tracker->trackables()) out.push_back(p->trackableId);
        return out;
    }

    World world;
    std::shared_ptr<const RecordedRoom> room;
    Camera* camera = nullptr;
    ArTrackingSession* session = nullptr;
    PlaneTracker* tracker = nullptr;
    PlaneRaycaster* raycaster = nullptr;
};

TEST_F(ArTest, PlanesAppearGrowAndGoOnTheirOwnObjects) {
    std::vector<PlanesChanged> changes;
    // Subscribed before the first step so that no event is missed; each event is copied, so it can
    // still be read after later steps.
    tracker->planesChanged.AddListener([&](const PlanesChanged& c) { changes.push_back(c); });
    world.Step(0.1);
    EXPECT_EQ(session->state(), ArSessionState::Tracking);
    EXPECT_EQ(camera->transform()->position(), (Vector3{0, 2, 0}));
    // The pose at time 0 already applies, but the earliest plane update in the room comes at 0.5
    // s.
    EXPECT_EQ(tracker->count(), 0u);

    StepTo(0.5);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"floor", "shelf", "wall"}));
    TrackedPlane* floor = tracker->GetPlane("floor");
    EXPECT_EQ(floor->gameObject()->transform()->parent(), tracker->transform());
    // Extents are half sizes: a boundary from -1 to 1 on both axes gives 1 by 1, and the one from
    // -3 to 3 at 1.0 s gives 3 by 3.
    EXPECT_EQ(floor->extents(), (Vector2{1, 1}));
    EXPECT_TRUE(floor->isHorizontal());
    EXPECT_FALSE(tracker->GetPlane("wall")->isHorizontal());
    // Turning the up vector by -90 degrees about x gives (0, 0, -1), so the wall faces back
    // towards the origin.
    EXPECT_NEAR(tracker->GetPlane("wall")->normal().z, -1, 1e-5);
    // Planes found in the same step share one event, and the empty steps before them raised none.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].added.size(), 3u);

    StepTo(1.0);
    EXPECT_EQ(floor->extents(), (Vector2{3, 3}));
    ASSERT_EQ(changes.size(), 2u);
    ASSERT_EQ(changes[1].updated.size(), 1u);
    // Growing keeps the same object, so the pointer taken at 0.5 s still stands for the floor.
    EXPECT_EQ(changes[1].updated[0], floor);

    const std::uint64_t before = tracker->changeCount();
    world.StepFrames(5, 0.1);
    EXPECT_EQ(tracker->changeCount(), before);  // nothing changed, nothing counted

    StepTo(5.0);
    world.Step(0.1);  // the deferred destroy
    EXPECT_EQ(Ids(), (std::vector<std::string>{"shelf", "wall"}));
    // Removed planes are listed by id and not by pointer, so the event can be read after their
    // objects are gone.
    EXPECT_EQ(changes.back().removed, (std::vector<std::string>{"floor"}));
    EXPECT_EQ(world.FindObjectsOfType<TrackedPlane>().size(), 2u);
}

TEST_F(ArTest, DetectionModeResetAndPlanesDestroyedByOthers) {
    // Set before the first step, so the floor and the shelf are passed over when they appear at
    // 0.5 s.
    tracker->requestedDetectionMode = PlaneDetection::kVertical;
    StepTo(0.5);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"wall"}));
    tracker->requestedDetectionMode = PlaneDetection::kAll;

    // The room has no update between 0.5 and 1.0 s, yet both horizontal planes are tracked by 0.7
    // s: widening the mode takes up planes the device already knows. They join behind the wall.
    StepTo(0.7);
    // The object is destroyed behind the tracker's back. The tracker must drop its entry instead
    // of keeping a pointer to a dead plane, and it does not make the floor anew until the device
    // next reports it.
    world.Destroy(tracker->GetPlane("floor")->gameObject());
    world.Step(0.1);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"wall", "shelf"}));
    StepTo(1.0);  // the device updates the floor: it is tracked again
    EXPECT_EQ(Ids(), (std::vector<std::string>{"wall", "shelf", "floor"}));

    session->Reset();
    world.Step(0.1);
    // A step of no length runs the world once more without adding session time, so the replay
    // stays well short of the first planes at 0.5 s.
    world.Step(0.0);
    EXPECT_EQ(tracker->count(), 0u);
    StepTo(0.5);
    // The replay has begun again, and with the mode now open to all kinds the three planes come
    // back together.
    EXPECT_EQ(tracker->count(), 3u);

    session->setEnabled(false);
    EXPECT_EQ(session->state(), ArSessionState::Ready);
    const double paused = session->trackingTime();
    world.StepFrames(10, 0.1);
    // Exact equality is meant: a disabled session must not move its clock at all, although the
    // world goes on for a second.
    EXPECT_EQ(session->trackingTime(), paused);
}

TEST_F(ArTest, RaycastsHitPlanesNearestFirstWithTheNarrowestKindTheMaskAllows) {
    StepTo(1.0);
    std::vector<PlaneHit> hits;
    // Straight down from (0.25, 2, 0.25): the shelf's L at 1 m, then the floor.
    ASSERT_TRUE(raycaster->Raycast(Ray({0.25f, 2, 0.25f}, Vector3::Down()), hits));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].trackableId, "shelf");
    // A point inside the polygon is inside the bounds as well; the hit names the narrower of the
    // two.
    EXPECT_EQ(hits[0].hitKind, TrackableMask::kPlaneWithinPolygon);
    EXPECT_FLOAT_EQ(hits[0].distance, 1);
    EXPECT_EQ(hits[0].pose.position, (Vector3{0.25f, 1, 0.25f}));
    EXPECT_EQ(hits[1].trackableId, "floor");
    EXPECT_EQ(hits[1].plane.get(), tracker->GetPlane("floor"));

    // Inside the shelf's bounding square but outside its L: a bounds hit, unless the mask asks for polygons.
    ASSERT_TRUE(raycaster->Raycast(Ray({1.5f, 2, 1.5f}, Vector3::Down()), hits));
    EXPECT_EQ(hits[0].hitKind, TrackableMask::kPlaneWithinBounds);
    // The list is replaced and not added to: it held the shelf's bounds hit, and now holds the
    // floor alone. A ray that hits nothing leaves it empty.
    raycaster->Raycast(Ray({1.5f, 2, 1.5f}, Vector3::Down()), hits, TrackableMask::kPlaneWithinPolygon);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].trackableId, "floor");
    // The replayed phone has no infinite planes: off every boundary nothing is hit.
    EXPECT_FALSE(
        raycaster->Raycast(Ray({10, 2, 10}, Vector3::Down()), hits, TrackableMask::kPlaneWithinInfinity));
    EXPECT_TRUE(hits.empty());
    // Pointing away from every plane.
    EXPECT_FALSE(raycaster->Raycast(Ray({0, 2, 0}, Vector3::Up()), hits));

    // From the screen centre through the device camera, which looks straight down.
    ASSERT_TRUE(
        raycaster->Raycast(Vector2{float(camera->pixelWidth() / 2), float(camera->pixelHeight() / 2)}, hits));
    EXPECT_EQ(hits[0].trackableId, "floor");
    EXPECT_NEAR(hits[0].distance, 2 - camera->nearClipPlane, 1e-4);  // the ray starts on the near plane
}

TEST(RecordedRoom, MalformedRoomsAreRefusedWithAReason) {
    // Two entries hold two faults and so fix the order of the checks: a time of -1 with an empty
    // boundary is reported for its time, and an unknown alignment with an empty update list for
    // its alignment.
    const struct {
        const char* json;
        const char* reason;
    } cases[] = {
        {"[1]", "a room must be a JSON object"},
        {"{\"planes\": [{\"id\": \"a\"}]}", "planes[0] needs a non-empty list \"updates\""},
        {"{\"planes\": [{\"id\": \"a\", \"updates\": [{\"time\": 0, \"boundary\": [[0, 0], [1, 0]]}]}]}",
         "planes[0].updates[0]: \"boundary\" must be a list of 3 to 256 [x, z] points"},
        {"{\"planes\": [{\"id\": \"a\", \"updates\": [{\"time\": -1, \"boundary\": []}]}]}",
         "planes[0].updates[0]: \"time\" must be a number, 0 or more"},
        {"{\"planes\": [{\"id\": \"a\", \"alignment\": \"sideways\", \"updates\": []}]}",
         "planes[0]: unknown \"alignment\""},
        {"{\"cameras\": [{\"name\": \"c\", \"images\": [\"../secret.png\"]}]}",
         "cameras[0]: picture names must be plain names beside the room file"},
        {"{\"cameras\": [{\"name\": \"c\", \"images\": [\"/etc/passwd\"]}]}",
         "cameras[0]: picture names must be plain names beside the room file"},
        {"{\"cameras\": [{\"name\": \"c\", \"images\": [\"missing.png\"]}]}",
         "cameras[0]: missing.png could not be read"},
        {"{\"pose\": [{\"time\": 0, \"rotation\": {\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 0}}]}",
         "pose[0]: \"rotation\" must be Euler angles or a quaternion"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(RecordedRoom::Parse(c.json, ".", error), nullptr) << c.json;
        // The whole message is compared, index and field name included, so rewording one in the
        // parser means changing it here too.
        EXPECT_EQ(error, c.reason) << c.json;
    }
}

TEST(LiveCameraTexture, IsSmallUntilTheFirstFrameThenFollowsTheCameraPictures) {
    // The shipped room: a back camera with one picture, a front camera with two at 2 a second, and the
    // first picture 0.2 s after a camera starts.
    std::string error;
    auto room = RecordedRoom::Load(COMPANION_SOURCE_DIR "/content/app/ar/room.json", error);
    ASSERT_NE(room, nullptr) << error;
    World world;
    ArDevice& device = world.Service<ArDevice>();
    // Cameras come from the room, so the device lists none until one is set.
    EXPECT_TRUE(device.devices().empty());
    device.SetRoom(room);
    ASSERT_EQ(device.devices().size(), 2u);
    EXPECT_FALSE(device.devices()[0].isFrontFacing);
    EXPECT_EQ(device.devices()[1].name, "Front Camera");
    EXPECT_TRUE(device.devices()[1].isFrontFacing);

    LiveCameraTexture front(world, "Front Camera", 1080, 1920);
    // Taken before any picture arrives and compared again later: the texture is resized in place,
    // so whoever holds it need not fetch it again.
    Texture2D* texture = front.texture();
    front.Play();
    // 0.1 s is still inside the 0.2 s start delay; the next twelve steps bring it to 0.22 s, just
    // past it.
    world.StepFrames(10, 0.01);
    EXPECT_EQ(front.width(), LiveCameraTexture::kPlaceholderSize);
    world.StepFrames(12, 0.01);
    // The size comes from the picture and not from the 1080 by 1920 asked for above.
    EXPECT_EQ(front.width(), 1280);
    EXPECT_EQ(front.height(), 720);
    EXPECT_EQ(front.texture(), texture);
    const Color32 first = texture->GetPixel32(0, 0);
    // Two pictures at 2 a second change every 0.5 s, so this lands on the second one and another
    // half second returns to the first.
    world.StepSeconds(0.5, 0.01);
    const Color32 second = texture->GetPixel32(0, 0);
    EXPECT_NE(first.b, second.b);
    world.StepSeconds(0.5, 0.01);
    EXPECT_EQ(texture->GetPixel32(0, 0).b, first.b);  // the sequence loops

    front.Stop();
    const Color32 kept = texture->GetPixel32(0, 0);
    world.StepSeconds(1.2, 0.01);
    EXPECT_EQ(texture->GetPixel32(0, 0).b, kept.b);
    EXPECT_FALSE(front.isPlaying());

    LiveCameraTexture unknown(world, "No Such Camera", 640, 480);
    unknown.Play();
    world.StepSeconds(1, 0.01);
    // A name that matches no camera brings no pictures, even after five times the start delay.
    EXPECT_EQ(unknown.width(), LiveCameraTexture::kPlaceholderSize);
}

}  // namespace

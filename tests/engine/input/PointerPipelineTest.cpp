// The pointer pipeline with its real raycasters: a UI element, a collider and an AR floor plane under one
// camera, and which of them each press, drag and release reaches.
#include "engine/input/PointerPipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ar/ArDevice.h"
#include "engine/ar/ArTrackingSession.h"
#include "engine/ar/PlaneRaycaster.h"
#include "engine/ar/PlaneTracker.h"
#include "engine/ar/RecordedRoom.h"
#include "engine/ar/TrackedPlane.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

class PipelineProbe : public Component {
    ENGINE_COMPONENT(PipelineProbe, Component)
public:
    static void Describe(TypeBuilder<PipelineProbe>& t) {
        t.Method("OnMouseDown", &PipelineProbe::OnMouseDown)
            .Method("OnPointerDown", &PipelineProbe::OnPointerDown)
            .Method("OnBeginDrag", &PipelineProbe::OnBeginDrag)
            .Method("OnDrag", &PipelineProbe::OnDrag)
            .Method("OnEndDrag", &PipelineProbe::OnEndDrag)
            .Method("OnPointerUp", &PipelineProbe::OnPointerUp)
            .Method("OnPointerClick", &PipelineProbe::OnPointerClick);
    }
    void OnMouseDown() { Note("mouse"); }
    void OnPointerDown(PointerEventData* e) {
        Note("down");
        pressedAt = e->pressWorldPosition;
    }
    void OnBeginDrag(PointerEventData*) { Note("begin"); }
    void OnDrag(PointerEventData*) { Note("drag"); }
    void OnEndDrag(PointerEventData*) { Note("end"); }
    void OnPointerUp(PointerEventData*) { Note("up"); }
    void OnPointerClick(PointerEventData*) { Note("click"); }

    Vector3 pressedAt;

private:
    void Note(const char* what) { Heard().push_back(gameObject()->name() + "." + what); }
};
ENGINE_REGISTER_COMPONENT(PipelineProbe)

// A 2 x 2 m floor plane, seen from 2 m straight above.
constexpr const char* kRoom = R"({
  "pose": [{"time": 0, "position": [0, 2, 0], "rotation": [90, 0, 0]}],
  "planes": [{"id": "floor", "updates": [
    {"time": 0, "position": [0, 0, 0], "boundary": [[-1, -1], [1, -1], [1, 1], [-1, 1]]}]}]})";

// On an 800 x 600 screen, from the centre outwards: a 100-pixel UI panel, over a 1 m box collider on the
// floor, over the floor plane (which ends about 260 pixels right of the centre). The raycasters join in the
// reverse of their order.
class PointerPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Heard().clear();
        Screen::SetSize(800, 600);
        std::string error;
        auto room = RecordedRoom::Parse(kRoom, ".", error);
        ASSERT_NE(room, nullptr) << error;
        world.Service<ArDevice>().SetRoom(room);
        GameObject* cam = world.CreateGameObject("Camera");
        cam->setTag("MainCamera");
        auto* session = world.CreateGameObject("AR Session")->AddComponent<ArTrackingSession>();
        session->deviceCamera = cam->AddComponent<Camera>();
        GameObject* origin = world.CreateGameObject("AR Origin");
        tracker = origin->AddComponent<PlaneTracker>();
        origin->AddComponent<PlaneRaycaster>();
        for (int i = 0; i < 10 && tracker->count() == 0; ++i) Frame();
        ASSERT_EQ(tracker->count(), 1u);
        tracker->GetPlane("floor")->gameObject()->AddComponent<PipelineProbe>();

        box = world.CreateGameObject("Box");
        box->transform()->setPosition({0, 0.1f, 0});
        box->AddComponent<BoxCollider>()->size = {1, 0.2f, 1};
        box->AddComponent<PipelineProbe>();

        GameObject* canvas = world.CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>();
        panel = world.CreateGameObject("Panel");
        panel->transform()->SetParent(canvas->transform(), false);
        panel->transform()->setPosition({400, 300, 0});
        panel->AddComponent<RectTransform>()->sizeDelta = {100, 100};
        panel->AddComponent<Image>();
        panel->AddComponent<PipelineProbe>();
        events = world.CreateGameObject("EventSystem")->AddComponent<EventSystem>();
        Frame();
    }

    void Frame() { world.Step(1.0 / 60); }
    void Touch(Vector2 p, TouchPhase phase) {
        Input& input = world.Service<Input>();
        if (phase == TouchPhase::Began) input.TouchBegin(0, p);
        if (phase == TouchPhase::Moved) input.TouchMove(0, p);
        if (phase == TouchPhase::Ended) input.TouchEnd(0, p);
        Frame();
    }
    void Tap(Vector2 p) {
        Touch(p, TouchPhase::Began);
        Touch(p, TouchPhase::Ended);
    }

    World world;
    PlaneTracker* tracker = nullptr;
    GameObject* box = nullptr;
    GameObject* panel = nullptr;
    EventSystem* events = nullptr;
};

TEST_F(PointerPipelineTest, APressGoesToTheFirstRaycasterThatHitsUiThenCollidersThenPlanes) {
    const struct {
        Vector2 at;
        std::vector<std::string> heard;
    } cases[] = {
        {{400, 300}, {"Panel.down", "Panel.up", "Panel.click"}},         // the UI over the box and the floor
        {{300, 300}, {"Box.mouse", "Box.down", "Box.up", "Box.click"}},  // beside the panel: the box
        {{600, 300}, {"TrackedPlane floor.down", "TrackedPlane floor.up", "TrackedPlane floor.click"}},
        {{750, 300}, {}},  // off the floor: nothing at all
    };
    for (const auto& c : cases) {
        Heard().clear();
        Tap(c.at);
        EXPECT_EQ(Heard(), c.heard) << c.at.x;
    }
    // A plane hit carries the point on the plane, as a collider hit carries the point on the collider.
    const Vector3 onFloor = tracker->GetPlane("floor")->GetComponent<PipelineProbe>()->pressedAt;
    EXPECT_NEAR(onFloor.y, 0, 1e-4);
    EXPECT_GT(onFloor.x, 0.5f);
    EXPECT_NEAR(box->GetComponent<PipelineProbe>()->pressedAt.y, 0.2f, 1e-4);

    // Without the UI the same press at the centre falls through to the box; without it, to the floor.
    events->setEnabled(false);
    Heard().clear();
    Tap({400, 300});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Box.mouse", "Box.down", "Box.up", "Box.click"}));
    box->SetActive(false);
    Heard().clear();
    Tap({400, 300});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"TrackedPlane floor.down", "TrackedPlane floor.up",
                                                 "TrackedPlane floor.click"}));
}

TEST_F(PointerPipelineTest, ADragStaysWithWhatThePressHitAndItGetsTheRelease) {
    Touch({300, 300}, TouchPhase::Began);  // on the box
    Touch({400, 300}, TouchPhase::Moved);  // over the panel
    Touch({600, 300}, TouchPhase::Moved);  // over the floor
    Touch({600, 300}, TouchPhase::Ended);  // released there: no click on the box
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Box.mouse", "Box.down", "Box.begin", "Box.drag", "Box.drag",
                                                 "Box.up", "Box.end"}));

    Heard().clear();
    Touch({400, 300}, TouchPhase::Began);  // on the panel
    Touch({300, 300}, TouchPhase::Moved);
    Touch({300, 300}, TouchPhase::Ended);
    EXPECT_EQ(Heard(),
              (std::vector<std::string>{"Panel.down", "Panel.begin", "Panel.drag", "Panel.up", "Panel.end"}));
}

TEST_F(PointerPipelineTest, ARaycasterLeavingMidPressEndsThePressThereWithoutAClick) {
    Touch({400, 300}, TouchPhase::Began);
    EXPECT_TRUE(world.Service<PointerPipeline>().pressed());
    events->setEnabled(false);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Panel.down", "Panel.up"}));
    EXPECT_FALSE(world.Service<PointerPipeline>().pressed());
    Touch({400, 300}, TouchPhase::Ended);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Panel.down", "Panel.up"}));  // nothing more, no click

    // A collider's object that goes during its press takes nothing more; the next press finds what is
    // there now.
    Heard().clear();
    Touch({300, 300}, TouchPhase::Began);
    world.DestroyImmediate(box);
    Touch({600, 300}, TouchPhase::Moved);
    Touch({600, 300}, TouchPhase::Ended);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Box.mouse", "Box.down"}));
    Heard().clear();
    Tap({300, 300});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"TrackedPlane floor.down", "TrackedPlane floor.up",
                                                 "TrackedPlane floor.click"}));
}

}  // namespace
}  // namespace engine

/*
 * Feeds touches and mouse presses into the input service and checks which handlers they reach on
 * objects with colliders, in what order and with what data. A test sets an input state and steps
 * the world. The step delivers the events, and PointerProbe writes each call it gets as a string
 * into a journal shared by the whole process. Comparing the journal with a list of strings checks
 * order, position and target together, and also that nothing extra was sent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/PointerEventData.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"

namespace engine {
namespace {

// The static list outlives a single test, so SetUp has to empty it. It is returned by reference
// because the probes append to the same list that the tests read and clear.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// The casts drop the fraction of the coordinates, which keeps the entries short and exactly
// comparable, as in "OnDrag@430,300".
std::string At(const char* what, const PointerEventData* e) {
    return std::string(what) + "@" + std::to_string(static_cast<int>(e->position.x)) + "," +
           std::to_string(static_cast<int>(e->position.y));
}

class PointerProbe : public Component {
    ENGINE_COMPONENT(PointerProbe, Component)
public:
    // Binds the handlers to string names. A misspelt name would still compile, so the names have
    // to be kept in step with the methods by hand.
    static void Describe(TypeBuilder<PointerProbe>& t) {
        t.Method("OnMouseDown", &PointerProbe::OnMouseDown)
            .Method("OnMouseUp", &PointerProbe::OnMouseUp)
            .Method("OnPointerDown", &PointerProbe::OnPointerDown)
            .Method("OnBeginDrag", &PointerProbe::OnBeginDrag)
            .Method("OnDrag", &PointerProbe::OnDrag)
            .Method("OnEndDrag", &PointerProbe::OnEndDrag)
            .Method("OnPointerUp", &PointerProbe::OnPointerUp);
    }
    // The mouse handlers get no event data, so they record the object's name instead of a
    // position.
    void OnMouseDown() { Journal().push_back(gameObject()->name() + ".OnMouseDown"); }
    void OnMouseUp() { Journal().push_back(gameObject()->name() + ".OnMouseUp"); }
    void OnPointerDown(PointerEventData* e) { Journal().push_back(At("OnPointerDown", e)); }
    void OnBeginDrag(PointerEventData* e) { Journal().push_back(At("OnBeginDrag", e)); }
    void OnDrag(PointerEventData* e) {
        // The number after "d" is the horizontal delta carried by the event, cut to a whole
        // number.
        Journal().push_back(At("OnDrag", e) + " d" + std::to_string(static_cast<int>(e->delta.x)));
    }
    void OnEndDrag(PointerEventData* e) { Journal().push_back(At("OnEndDrag", e)); }
    void OnPointerUp(PointerEventData* e) {
        // An id of -1 marks the mouse. The touches in these tests use id 0 and are written as a
        // finger.
        Journal().push_back(At("OnPointerUp", e) + (e->pointerId == -1 ? " mouse" : " finger"));
    }
};
ENGINE_REGISTER_COMPONENT(PointerProbe)

// An 800 x 600 screen; the main camera at z = -10 looks at a 2-unit box at the origin, which covers the
// screen centre (400, 300).
class ColliderPointerRaycasterTest : public ::testing::Test {
protected:
    // Clears the journal first and ends with one step that has no input, so a test starts from a
    // built scene and an empty journal.
    void SetUp() override {
        Journal().clear();
        Screen::SetSize(800, 600);
        GameObject* cam = world.CreateGameObject("Main Camera");
        cam->setTag("MainCamera");
        cam->transform()->setPosition({0, 0, -10});
        cam->AddComponent<Camera>();
        target = world.CreateGameObject("BEXO");
        target->AddComponent<BoxCollider>()->size = {2, 2, 2};
        target->AddComponent<PointerProbe>();
        world.Step(0.02);
    }

    World world;
    GameObject* target = nullptr;
    const Vector2 centre{400, 300};
};

// A press reports OnMouseDown before OnPointerDown, while a release reports OnPointerUp before
// OnMouseUp. The finger shifts by only (2, 1) pixels, too little to start a drag.
TEST_F(ColliderPointerRaycasterTest, TapOnTheColliderSendsPressAndReleaseWithThePosition) {
    world.Service<engine::Input>().TouchBegin(0, centre);
    world.Step(0.02);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"BEXO.OnMouseDown", "OnPointerDown@400,300"}));
    Journal().clear();
    world.Service<engine::Input>().TouchEnd(0, {402, 301});
    world.Step(0.02);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"OnPointerUp@402,301 finger", "BEXO.OnMouseUp"}));
    Journal().clear();
    // A step without new input must add nothing, which shows that the release is reported once and
    // not repeated.
    world.Step(0.02);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(ColliderPointerRaycasterTest, MouseButtonDrivesTheSameEventsWhenNoFingerIsDown) {
    // The position is set before the button goes down, so the press is aimed at the box.
    world.Service<engine::Input>().SetMousePosition(centre);
    world.Service<engine::Input>().PressMouseButton(0);
    world.Step(0.02);
    world.Service<engine::Input>().ReleaseMouseButton(0);
    world.Step(0.02);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"BEXO.OnMouseDown", "OnPointerDown@400,300",
                                                   "OnPointerUp@400,300 mouse", "BEXO.OnMouseUp"}));
}

// The move to 405 is 5 pixels from the press and stays silent. At 430 the distance is 30, so
// OnBeginDrag and the first OnDrag come in the same step. That delta is 25, counted from the
// previous position 405 and not from the press, and the next one is 790 - 430 = 360. At the
// release OnPointerUp comes before OnEndDrag.
TEST_F(ColliderPointerRaycasterTest, DragsBeginPastTheThresholdAndStayWithThePressedObject) {
    world.Service<engine::Input>().TouchBegin(0, centre);
    world.Step(0.02);
    world.Service<engine::Input>().TouchMove(0, {405, 300});  // under the 10-pixel threshold
    world.Step(0.02);
    world.Service<engine::Input>().TouchMove(0, {430, 300});
    world.Step(0.02);
    world.Step(0.02);                                         // still: no drag event
    world.Service<engine::Input>().TouchMove(0, {790, 590});  // off the box
    world.Step(0.02);
    world.Service<engine::Input>().TouchEnd(0, {790, 590});
    world.Step(0.02);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"BEXO.OnMouseDown", "OnPointerDown@400,300",
                                                   "OnBeginDrag@430,300", "OnDrag@430,300 d25",
                                                   "OnDrag@790,590 d360", "OnPointerUp@790,590 finger",
                                                   "OnEndDrag@790,590", "BEXO.OnMouseUp"}));
}

TEST_F(ColliderPointerRaycasterTest, PointerEventsBubbleToTheFirstParentWithAHandler) {
    // The fixture's box also covers the screen centre, so it is switched off to let the press land
    // on Body.
    target->SetActive(false);
    GameObject* holder = world.CreateGameObject("Holder");
    holder->AddComponent<PointerProbe>();
    GameObject* body = world.CreateGameObject("Body");
    // Body has the collider and no probe, and its parent has the probe and no collider. An entry
    // in the journal therefore proves that the event climbed the hierarchy.
    body->transform()->SetParent(holder->transform());
    body->AddComponent<BoxCollider>();
    world.Service<engine::Input>().TouchBegin(0, centre);
    world.Step(0.02);
    world.Service<engine::Input>().TouchEnd(0, centre);
    world.Step(0.02);
    // "OnMouseDown" goes to the collider's own object only, which has no handler.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"OnPointerDown@400,300", "OnPointerUp@400,300 finger"}));
}

TEST_F(ColliderPointerRaycasterTest, PressesThatMissOrIgnoreRaycastReachNothing) {
    world.Service<engine::Input>().TouchBegin(0, {20, 20});  // beside the box
    world.Step(0.02);
    // A release belongs to the object that took the press. Nothing was pressed here, so ending the
    // touch over the box sends nothing.
    world.Service<engine::Input>().TouchEnd(0, centre);  // released over it
    world.Step(0.02);
    EXPECT_TRUE(Journal().empty());

    target->setLayer(2);  // "Ignore Raycast"
    // The earlier touch has ended, so id 0 can begin again. It points straight at the box, which
    // leaves the layer as the reason for the silence.
    world.Service<engine::Input>().TouchBegin(0, centre);
    world.Step(0.02);
    EXPECT_TRUE(Journal().empty());
}

}  // namespace
}  // namespace engine

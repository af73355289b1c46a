/*
 * Checks how EventSystem finds the UI elements under a point and turns touches into presses, drags
 * and clicks. The fixture owns a world with one canvas and one event system, and its helpers place
 * elements in screen pixels and queue touches on the Input service. A queued touch is handled when
 * Frame steps the world, after which the tests look at the raycast results, button press counts or
 * the static Received() log filled by PointerRecorder. That log is shared between tests, so SetUp
 * clears it, and tests with several phases clear it again in between.
 */
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/PointerPipeline.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"

namespace engine {
namespace {

std::vector<std::string>& Received() {
    static std::vector<std::string> received;
    return received;
}

// Records the pointer methods it gets, with the object's name.
class PointerRecorder : public Component {
    ENGINE_COMPONENT(PointerRecorder, Component)
public:
    static void Describe(TypeBuilder<PointerRecorder>& t) {
        t.Method("OnPointerDown", &PointerRecorder::OnPointerDown)
            .Method("OnPointerUp", &PointerRecorder::OnPointerUp)
            .Method("OnBeginDrag", &PointerRecorder::OnBeginDrag)
            .Method("OnDrag", &PointerRecorder::OnDrag)
            .Method("OnEndDrag", &PointerRecorder::OnEndDrag);
    }
    void OnPointerDown(PointerEventData*) { Note("down"); }
    void OnPointerUp(PointerEventData*) { Note("up"); }
    void OnBeginDrag(PointerEventData*) { Note("begin"); }
    void OnDrag(PointerEventData*) { Note("drag"); }
    void OnEndDrag(PointerEventData*) { Note("end"); }

private:
    // Entries have the form "Strip.down", so one log shows both the order of the calls and the
    // object that got them.
    void Note(const char* what) { Received().push_back(gameObject()->name() + "." + what); }
};
ENGINE_REGISTER_COMPONENT(PointerRecorder)

class EventSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Received().clear();
        canvas = world.CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>();
        events = world.CreateGameObject("EventSystem")->AddComponent<EventSystem>();
    }

    // An element centred at `at` (screen pixels on the overlay canvas).
    GameObject* Element(const std::string& name, GameObject* parent, Vector2 at, Vector2 size,
                        bool withImage = true) {
        GameObject* go = world.CreateGameObject(name);
        // Parenting comes before setPosition, which places the element by its world position. A
        // child can therefore be given the same screen coordinates as its parent: Icon at {500,
        // 500} inside Panel at {500, 500} shares its centre.
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->setPosition({at.x, at.y, 0});
        go->AddComponent<RectTransform>()->sizeDelta = size;
        if (withImage) go->AddComponent<Image>();
        return go;
    }

    // Keeps the order in which RaycastAll returns the hits, since the tests check that order too.
    std::vector<std::string> NamesAt(Vector2 p) const {
        std::vector<std::string> names;
        for (GameObject* go : events->RaycastAll(p)) names.push_back(go->name());
        return names;
    }

    void Frame() { world.Step(1.0 / 60); }
    // Press and release get a frame each, so the event system sees the finger down before it sees
    // it lifted.
    void Tap(Vector2 p) {
        world.Service<engine::Input>().TouchBegin(0, p);
        Frame();
        world.Service<engine::Input>().TouchEnd(0, p);
        Frame();
    }
    // Moves in equal steps with a frame after each, and the last step lands on `to`, where the
    // touch is then released. From x = 540 to 340 in 4 steps the moves are at 490, 440, 390 and
    // 340.
    void Drag(Vector2 from, Vector2 to, int steps) {
        world.Service<engine::Input>().TouchBegin(0, from);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            world.Service<engine::Input>().TouchMove(
                0, Vector2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(steps)));
            Frame();
        }
        world.Service<engine::Input>().TouchEnd(0, to);
        Frame();
    }

    World world;
    GameObject* canvas = nullptr;
    EventSystem* events = nullptr;
};

TEST_F(EventSystemTest, RaycastFindsTheElementsUnderThePointTopmostFirst) {
    // Panel covers 300 to 700 on both axes and Icon 450 to 550. Later covers 500 to 700 across and
    // 400 to 600 up, so the point {500, 500} lies on its left edge and still counts as inside.
    GameObject* panel = Element("Panel", canvas, {500, 500}, {400, 400});
    Element("Icon", panel, {500, 500}, {100, 100});
    Element("Later", canvas, {600, 500}, {200, 200});
    Element("NotATarget", canvas, {500, 500}, {50, 50})->GetComponent<Image>()->raycastTarget = false;
    Element("Frame", canvas, {500, 500}, {50, 50}, false);  // a rectangle with nothing drawn
    GameObject* hidden = Element("Hidden", canvas, {500, 500}, {50, 50});
    hidden->SetActive(false);
    GameObject* shielded = Element("Shielded", canvas, {500, 500}, {50, 50});
    shielded->AddComponent<CanvasGroup>()->blocksRaycasts = false;

    GameObject* popupCanvas = world.CreateGameObject("Popup");
    // The higher sorting order puts this canvas above the fixture's, so Dialog comes first.
    popupCanvas->AddComponent<Canvas>()->sortingOrder = 1;
    Element("Dialog", popupCanvas, {500, 500}, {60, 60});

    // Within one canvas the later sibling comes before the earlier one, and a child before its
    // parent: Later, then Icon, then Panel. NotATarget, Frame, Hidden and Shielded also cover the
    // point, but each is ruled out for its own reason.
    EXPECT_EQ(NamesAt({500, 500}), (std::vector<std::string>{"Dialog", "Later", "Icon", "Panel"}));
    // Icon ends at x = 550 and Dialog at 530, which leaves Later and Panel.
    EXPECT_EQ(NamesAt({650, 500}), (std::vector<std::string>{"Later", "Panel"}));
    EXPECT_EQ(NamesAt({320, 320}), (std::vector<std::string>{"Panel"}));
    EXPECT_TRUE(NamesAt({100, 100}).empty());
    EXPECT_FALSE(events->IsPointerOverGameObject({100, 100}));

    // The group acts on the whole subtree, so Icon disappears together with Panel, while the
    // sibling Later stays.
    panel->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(NamesAt({500, 500}), (std::vector<std::string>{"Dialog", "Later"}));
}

TEST_F(EventSystemTest, TapOverAButtonPressesItAndAReleaseElsewhereDoesNot) {
    GameObject* go = Element("Buy", canvas, {540, 300}, {200, 80});
    auto* button = go->AddComponent<Button>();
    int presses = 0;
    button->onClick.AddListener([&] { ++presses; });
    // The label on top takes the hit; the click still reaches the button under it.
    Element("Label", go, {540, 300}, {100, 40});

    Tap({540, 300});
    EXPECT_EQ(presses, 1);

    world.Service<engine::Input>().TouchBegin(0, {540, 300});
    Frame();
    // The button covers y from 260 to 340, so the finger leaves it before the release.
    world.Service<engine::Input>().TouchMove(0, {540, 800});
    Frame();
    world.Service<engine::Input>().TouchEnd(0, {540, 800});
    Frame();
    EXPECT_EQ(presses, 1);

    // Nothing lies under this point, so the tap must leave the count alone.
    Tap({900, 1500});
    EXPECT_EQ(presses, 1);
}

TEST_F(EventSystemTest, DraggingStartsPastTheThresholdAndTakesThePressAwayFromAButton) {
    // The recorder sits on the parent and the button on the child. Touches land on Item, which has
    // no pointer recorder, so the entries for Strip show that press and drag events go up to an
    // ancestor that handles them.
    GameObject* strip = Element("Strip", canvas, {540, 300}, {1000, 200});
    strip->AddComponent<PointerRecorder>();
    GameObject* item = Element("Item", strip, {540, 300}, {200, 200});
    int presses = 0;
    item->AddComponent<Button>()->onClick.AddListener([&] { ++presses; });

    // Five pixels never start a drag: a plain press and release, and the click.
    Drag({540, 300}, {545, 300}, 1);
    EXPECT_EQ(Received(), (std::vector<std::string>{"Strip.down", "Strip.up"}));
    EXPECT_EQ(presses, 1);

    Received().clear();
    Drag({540, 300}, {340, 300}, 4);
    // The first move is 50 pixels, already past the threshold, so begin and the first drag come
    // from the same move; the other three add one drag each. On release, up comes before end.
    EXPECT_EQ(Received(), (std::vector<std::string>{"Strip.down", "Strip.begin", "Strip.drag", "Strip.drag",
                                                    "Strip.drag", "Strip.drag", "Strip.up", "Strip.end"}));
    EXPECT_EQ(presses, 1) << "a drag is no click";
}

TEST_F(EventSystemTest, OnlyTheCurrentEventSystemAnswersThePointerPipeline) {
    Element("Panel", canvas, {540, 300}, {400, 200})->AddComponent<PointerRecorder>();
    PointerPipeline& pipeline = world.Service<PointerPipeline>();
    PointerHit hit;
    // The pipeline gets its answer from the current event system and writes the object it found
    // into hit.
    ASSERT_TRUE(pipeline.Raycast({540, 300}, hit));
    EXPECT_EQ(hit.target->name(), "Panel");
    EXPECT_FALSE(pipeline.Raycast({540, 1200}, hit));

    // A second one is not current while the first is: it answers nothing, and nothing twice.
    auto* second = world.CreateGameObject("Second")->AddComponent<EventSystem>();
    Tap({540, 300});
    EXPECT_EQ(Received(), (std::vector<std::string>{"Panel.down", "Panel.up"}));

    Received().clear();
    // Disabling the first event system makes the second one current, and the same tap must give
    // the same two entries as before.
    events->setEnabled(false);
    EXPECT_EQ(EventSystem::current(), second);
    Tap({540, 300});
    EXPECT_EQ(Received(), (std::vector<std::string>{"Panel.down", "Panel.up"}));

    Received().clear();
    second->setEnabled(false);
    EXPECT_EQ(EventSystem::current(), nullptr);
    EXPECT_FALSE(pipeline.Raycast({540, 300}, hit));
    Tap({540, 300});  // no dispatch without a current event system
    EXPECT_TRUE(Received().empty());
}

// A panel closed to no area (as the chat log closes, to scale 0) has no inverse to map a point through: it
// takes no tap, neither over the button under it nor anywhere else, and takes them again once open.
TEST_F(EventSystemTest, APanelClosedToNoAreaLetsTapsThroughUntilItOpensAgain) {
    // scale and euler are applied to the panel itself, parentScale to the holder above it.
    struct Case {
        const char* name;
        Vector3 scale, parentScale, euler;
    };
    const Case cases[] = {
        {"x scale 0", {0, 1, 1}, {1, 1, 1}, {0, 0, 0}},
        {"y scale 0", {1, 0, 1}, {1, 1, 1}, {0, 0, 0}},
        {"parent scale 0", {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
        {"turned edge-on to the screen", {1, 1, 1}, {1, 1, 1}, {0, 90, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty root holds one case's objects, so that a single SetActive at the end of the
        // loop body can retire them all.
        GameObject* root = Element("Case", canvas, {0, 0}, {0, 0}, false);
        int presses = 0;
        // The listener holds a reference to this iteration's presses, so the button must not be
        // pressed once the iteration is over.
        Element("Button", root, {540, 300}, {200, 80})->AddComponent<Button>()->onClick.AddListener([&] {
            ++presses;
        });
        GameObject* holder = Element("Holder", root, {540, 600}, {900, 1000}, false);
        // The panel covers x from 90 to 990 and y from 100 to 1100. It comes after the button in
        // the hierarchy, so when open it lies over the button and takes the tap at {540, 300}.
        GameObject* panel = Element("Panel", holder, {540, 600}, {900, 1000});
        panel->AddComponent<PointerRecorder>();
        panel->transform()->setLocalScale(c.scale);
        panel->transform()->setLocalEulerAngles(c.euler);
        // The holder is scaled last, after the panel has been placed: under a parent of scale 0 a
        // world position has no matching local one.
        holder->transform()->setLocalScale(c.parentScale);

        Tap({540, 300});
        EXPECT_EQ(presses, 1);
        EXPECT_TRUE(Received().empty());
        // The point is above the panel's top edge at y = 1100, so it must miss with the panel
        // closed and, further down, with it open.
        EXPECT_FALSE(events->IsPointerOverGameObject({100, 1800}));

        panel->transform()->setLocalScale(Vector3::One());
        panel->transform()->setLocalEulerAngles({0, 0, 0});
        holder->transform()->setLocalScale(Vector3::One());
        Tap({540, 300});
        // The open panel takes this tap, so the count stays at the one press made while it was
        // closed.
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(Received(), (std::vector<std::string>{"Panel.down", "Panel.up"}));
        EXPECT_FALSE(events->IsPointerOverGameObject({100, 1800}));

        // Takes this case's panel and button out of the raycasts; otherwise they would still lie
        // under the taps of the next case.
        root->SetActive(false);
        Received().clear();
    }
}

// The controls' own hit tests share the rule: a slider whose parent is closed ignores a press that would
// otherwise land on it, and an empty rectangle holds no point.
TEST_F(EventSystemTest, ControlsUnderAClosedParentOrWithNoSizeHoldNoPoint) {
    GameObject* holder = Element("Holder", canvas, {540, 1000}, {600, 40}, false);
    GameObject* go = Element("Slider", holder, {540, 1000}, {600, 40});
    auto* slider = go->AddComponent<Slider>();
    // Starts at the far end, so a tap that wrongly reached the slider would show as a changed
    // value.
    slider->SetValueWithoutNotify(1);
    holder->transform()->setLocalScale(Vector3::Zero());
    Tap({390, 1000});
    EXPECT_FLOAT_EQ(slider->value(), 1);
    Vector2 n;
    EXPECT_FALSE(EventSystem::ScreenPointToNormalizedPointInRectangle(*go->GetComponent<RectTransform>(),
                                                                      {540, 1000}, n));

    holder->transform()->setLocalScale(Vector3::One());
    Tap({390, 1000});
    // The slider runs from x = 240 to 840, so the tap gives (390 - 240) / 600 = 0.25.
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);

    // With width 0 there is no extent to divide by, so no normalized position exists even at the
    // centre.
    go->GetComponent<RectTransform>()->sizeDelta = {0, 40};
    EXPECT_FALSE(EventSystem::ScreenPointToNormalizedPointInRectangle(*go->GetComponent<RectTransform>(),
                                                                      {540, 1000}, n));
}

TEST_F(EventSystemTest, WorldCanvasIsSeenThroughTheMainCamera) {
    GameObject* cameraObject = world.CreateGameObject("Main Camera");
    // The tag marks this camera as the main one, through which the world canvas is seen.
    cameraObject->setTag("MainCamera");
    cameraObject->AddComponent<Camera>();
    GameObject* board = world.CreateGameObject("Board");
    board->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    GameObject* sign = Element("Sign", board, {0, 0}, {2, 2});
    // Moves the sign 10 units along z, in front of the camera, which keeps its default pose; its
    // size of 2 x 2 is in world units here, not pixels.
    sign->transform()->setPosition({0, 0, 10});

    // The screen centre looks straight at the sign's centre; a corner of the screen misses it.
    Vector2 local;
    ASSERT_TRUE(EventSystem::ScreenPointToLocalPointInRectangle(*sign->GetComponent<RectTransform>(),
                                                                {540, 960}, local));
    EXPECT_NEAR(local.x, 0, 1e-4);
    EXPECT_NEAR(local.y, 0, 1e-4);
    EXPECT_EQ(NamesAt({540, 960}), std::vector<std::string>{"Sign"});
    EXPECT_TRUE(NamesAt({10, 10}).empty());

    // Seen through a camera, a canvas closed to scale 0 holds no point either.
    board->transform()->setLocalScale({1, 0, 1});
    EXPECT_FALSE(EventSystem::ScreenPointToLocalPointInRectangle(*sign->GetComponent<RectTransform>(),
                                                                 {540, 960}, local));
    EXPECT_TRUE(NamesAt({540, 960}).empty());
    EXPECT_TRUE(NamesAt({10, 10}).empty());
}

}  // namespace
}  // namespace engine

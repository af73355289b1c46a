/*
 * Checks how a PageScroller follows swipes and GoToPanel calls, snaps to a panel and reports it.
 * The fixture builds an event system, a canvas, a 1000-pixel-wide view and a content object with
 * three panels, then binds the scroller's two notifications to a ScrollerListener by object and
 * method name. Those bound calls write to the static Notices() log, while a run-time listener
 * fills centered. Snapping takes several frames, so tests call Settle before they check the final
 * position.
 */
#include "engine/ui/PageScroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

std::vector<std::string>& Notices() {
    static std::vector<std::string> notices;
    return notices;
}

// What the scene data binds to the scroller's notifications.
class ScrollerListener : public Component {
    ENGINE_COMPONENT(ScrollerListener, Component)
public:
    // SetUp binds these methods by the strings "Dim" and "Light", so the names must stay the same
    // in both places.
    static void Describe(TypeBuilder<ScrollerListener>& t) {
        t.Method("Dim", &ScrollerListener::Dim).Method("Light", &ScrollerListener::Light);
    }
    void Dim(int index) { Notices().push_back("dim:" + std::to_string(index)); }
    void Light(int index) { Notices().push_back("light:" + std::to_string(index)); }
};
ENGINE_REGISTER_COMPONENT(ScrollerListener)

class PageScrollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Notices().clear();
        world.CreateGameObject("EventSystem")->AddComponent<EventSystem>();
        GameObject* canvas = world.CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* listenerObject = world.CreateGameObject("Controller");
        listenerObject->AddComponent<ScrollerListener>();

        GameObject* view = world.CreateGameObject("Tabs");
        view->transform()->SetParent(canvas->transform(), false);
        view->transform()->setLocalPosition({540, 400, 0});
        view->AddComponent<RectTransform>()->sizeDelta = {1000, 400};
        view->AddComponent<Image>();
        GameObject* content = world.CreateGameObject("Content");
        content->transform()->SetParent(view->transform(), false);
        contentRect = content->AddComponent<RectTransform>();
        for (int i = 0; i < 3; ++i) {
            GameObject* panel = world.CreateGameObject("Panel" + std::to_string(i));
            panel->transform()->SetParent(content->transform(), false);
            // Panels are spaced by the width of the view, so showing panel i means moving the
            // content to x = -1000 * i.
            panel->transform()->setLocalPosition({1000.0f * static_cast<float>(i), 0, 0});
        }
        scroller = view->AddComponent<PageScroller>();
        scroller->content = contentRect;
        // Targets and methods are parallel lists: the entry at one index names the object, the
        // same index in the other names the method.
        scroller->onPanelCenteringTargets = {listenerObject};
        scroller->onPanelCenteringMethods = {"Dim"};
        scroller->onPanelCenteredTargets = {listenerObject};
        scroller->onPanelCenteredMethods = {"Light"};
        scroller->onPanelCentered.AddListener([this](int index) { centered.push_back(index); });
        // Steps the world once, so the tests don't start on the scroller's first frame.
        Frame();
    }

    void Frame() { world.Step(1.0 / 60); }
    // Half a second is enough for the snap to finish; the first test confirms it by checking
    // IsMoving afterwards.
    void Settle() { world.StepSeconds(0.5); }
    // Swipes at y = 400, the middle of the view, in four equal moves with a frame each. From 700
    // to 500 the moves are at 650, 600, 550 and 500.
    void Swipe(float fromX, float toX) {
        world.Service<engine::Input>().TouchBegin(0, {fromX, 400});
        Frame();
        for (int i = 1; i <= 4; ++i) {
            world.Service<engine::Input>().TouchMove(
                0, {fromX + (toX - fromX) * static_cast<float>(i) / 4, 400});
            Frame();
        }
        world.Service<engine::Input>().TouchEnd(0, {toX, 400});
        Frame();
    }
    float ContentX() const { return contentRect->anchoredPosition().x; }

    World world;
    RectTransform* contentRect = nullptr;
    PageScroller* scroller = nullptr;
    std::vector<int> centered;
};

TEST_F(PageScrollerTest, ASwipePastTheThresholdSnapsToTheNextPanelAndNotifiesOnceEachWay) {
    EXPECT_EQ(scroller->NumberOfPanels(), 3);
    EXPECT_EQ(scroller->CenteredPanel(), 0);

    Swipe(700, 500);  // 200 pixels: nearest is still panel 0, the swipe carries it on
    EXPECT_TRUE(scroller->IsMoving());
    // The centering call already comes on release and carries the nearest panel, 0; the centered
    // call follows once the content has arrived and carries 1.
    EXPECT_EQ(Notices(), std::vector<std::string>{"dim:0"});
    Settle();
    EXPECT_FALSE(scroller->IsMoving());
    EXPECT_EQ(scroller->CenteredPanel(), 1);
    EXPECT_FLOAT_EQ(ContentX(), -1000);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"dim:0", "light:1"}));
    EXPECT_EQ(centered, std::vector<int>{1});

    // Swiping to the right goes back one panel, so the content returns from -1000 to 0.
    Swipe(500, 700);
    Settle();
    EXPECT_EQ(scroller->CenteredPanel(), 0);
    EXPECT_FLOAT_EQ(ContentX(), 0);
}

TEST_F(PageScrollerTest, AShortDragSnapsBackAndTheEndsHoldFast) {
    // After 30 pixels the content slides back to where it was, and that still counts as an
    // arrival, so panel 0 is reported as centered.
    Swipe(700, 670);  // past the drag threshold, short of a swipe
    Settle();
    EXPECT_EQ(centered, std::vector<int>{0});
    EXPECT_FLOAT_EQ(ContentX(), 0);

    // 400 pixels would be enough for a page change, but there is no panel before index 0, so the
    // content returns to 0.
    Swipe(300, 700);  // towards panels before the first
    Settle();
    EXPECT_EQ(scroller->CenteredPanel(), 0);
    EXPECT_FLOAT_EQ(ContentX(), 0);
}

TEST_F(PageScrollerTest, GoToPanelClampsAndDoesNothingWhenAlreadyThere) {
    // Unlike the short drag, a request for the panel already shown moves nothing, so neither
    // notification is sent.
    scroller->GoToPanel(0);
    Settle();
    EXPECT_TRUE(centered.empty());
    EXPECT_TRUE(Notices().empty());

    // Index 7 is clamped to the last panel, 2. The centering call carries that clamped index, and
    // the content ends at -2 * 1000.
    scroller->GoToPanel(7);
    EXPECT_EQ(Notices(), std::vector<std::string>{"dim:2"});
    Settle();
    EXPECT_EQ(centered, std::vector<int>{2});
    EXPECT_FLOAT_EQ(ContentX(), -2000);

    scroller->GoToPreviousPanel();
    Settle();
    EXPECT_EQ(scroller->CenteredPanel(), 1);
}

TEST_F(PageScrollerTest, StartingPanelIsShownFromTheFirstFrame) {
    GameObject* go = world.CreateGameObject("Other");
    go->AddComponent<RectTransform>()->sizeDelta = {500, 100};
    GameObject* content = world.CreateGameObject("OtherContent");
    content->transform()->SetParent(go->transform(), false);
    for (int i = 0; i < 4; ++i)
        world.CreateGameObject("P")->transform()->SetParent(content->transform(), false);
    auto* other = go->AddComponent<PageScroller>();
    other->content = content->AddComponent<RectTransform>();
    // Set before the first frame; CenteredPanel reports it at once, while the content position is
    // checked after a frame.
    other->startingPanel = 2;
    EXPECT_EQ(other->CenteredPanel(), 2);
    Frame();
    EXPECT_EQ(other->CenteredPanel(), 2);
    // This view is 500 wide, so panel 2 puts the content at -2 * 500 = -1000, although the panels
    // were never given positions.
    EXPECT_FLOAT_EQ(other->content->anchoredPosition().x, -1000);  // spacing from its own width
}

}  // namespace
}  // namespace engine

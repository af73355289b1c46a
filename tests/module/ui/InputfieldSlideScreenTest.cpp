/*
 * Checks how far a panel moves up when the on-screen keyboard would cover its input field.
 * SlideOffset is first tested as plain arithmetic; the fixture then builds a canvas, a panel and a
 * field with the same measurements and steps the world while ScreenKeyboard reports a state, so
 * both ways must give the same offset.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/platform/Screen.h"
#include "engine/platform/ScreenKeyboard.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "module/ui/InputfieldSlideScreen.h"
#include "module/ui/UiRectExtension.h"

namespace {

TEST(InputfieldSlideScreen, TheKeyboardsShareBeyondTheGapRaisesThePanel) {
    // Screen 2000 high, keyboard 800 (40 %), child bottom 1500 from the top (gap 25 %): 15 % of 600 + 40.
    const engine::Rect child{100, 1300, 400, 200};
    // In numbers: the child ends at 1300 + 200 = 1500, which leaves 500 of 2000, or 25 %. The
    // rest, 40 - 25 = 15 %, gives 90 and the fixed 40 makes it 130.
    EXPECT_FLOAT_EQ(InputfieldSlideScreen::SlideOffset(2000, 800, child, 600), 15 * 600 / 100.0f + 40);
    // The fixed 40 is left out as well when the keyboard fits, so the result is exactly 0.
    EXPECT_FLOAT_EQ(InputfieldSlideScreen::SlideOffset(2000, 400, child, 600), 0);  // 20 % fits in 25 %
    EXPECT_FLOAT_EQ(InputfieldSlideScreen::SlideOffset(2000, 0, child, 600), 0);
}

class SlidePanel : public ::testing::Test {
protected:
    void SetUp() override {
        // Set for each test because the platform is shared state and one test here switches it to
        // Android.
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxEditor);
        engine::Screen::SetSize(1000, 2000);
        engine::GameObject* canvasObject = world.CreateGameObject("Canvas");
        canvas = canvasObject->AddComponent<engine::Canvas>();
        panel = world.CreateGameObject("FeedbackPanel");
        panel->transform()->SetParent(canvasObject->transform());
        own = panel->AddComponent<engine::RectTransform>();
        own->sizeDelta = {1000, 600};
        own->pivot = {0, 0};
        engine::GameObject* field = world.CreateGameObject("Feedback_Text");
        field->transform()->SetParent(panel->transform(), false);
        childRect = field->AddComponent<engine::RectTransform>();
        childRect->sizeDelta = {400, 200};
        childRect->pivot = {0, 0};
        childRect->setAnchoredPosition({100, 500});  // bottom edge 1500 from the top of a 2000-pixel screen
        slide = panel->AddComponent<InputfieldSlideScreen>();
        slide->canvas = canvas;
        slide->childRect = childRect;
        slide->InputFieldActive = true;
    }

    engine::World world;
    engine::Canvas* canvas = nullptr;
    engine::GameObject* panel = nullptr;
    engine::RectTransform* own = nullptr;
    engine::RectTransform* childRect = nullptr;
    InputfieldSlideScreen* slide = nullptr;
};

TEST_F(SlidePanel, TheScreenRectangleOfAnOverlayElementHasItsOriginTopLeft) {
    // The field covers 500 to 700 from the bottom of the screen; counted from the top, its upper
    // edge is at 2000 - 700 = 1300.
    const engine::Rect r = UiRectExtension::GetScreenRect(*childRect, canvas);
    EXPECT_FLOAT_EQ(r.x, 100);
    EXPECT_FLOAT_EQ(r.y, 1300);
    EXPECT_FLOAT_EQ(r.width, 400);
    EXPECT_FLOAT_EQ(r.height, 200);
}

TEST_F(SlidePanel, ThePanelRisesWhileTheKeyboardShowsAndComesBackAfter) {
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(own->anchoredPosition().y, 0);
    engine::ScreenKeyboard::SetState(true, 800);
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(own->anchoredPosition().y, 15 * 600 / 100.0f + 40);
    world.StepFrames(1);  // measured from the panel's rest position each frame, so it does not creep
    EXPECT_FLOAT_EQ(own->anchoredPosition().y, 15 * 600 / 100.0f + 40);
    // Each condition is dropped on its own: first the field goes inactive with the keyboard still
    // at 800, then the field is active again and the keyboard is gone.
    slide->InputFieldActive = false;
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(own->anchoredPosition().y, 0);
    slide->InputFieldActive = true;
    engine::ScreenKeyboard::SetState(false, 0);
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(own->anchoredPosition().y, 0);
}

// On Android the height comes through the bridge; without a Java VM it is 0 and the panel stays put.
TEST_F(SlidePanel, OnAndroidWithoutABridgeTheKeyboardHeightIsZero) {
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    // The shared state says 800 here, so a height of 0 shows that Android does not read it.
    engine::ScreenKeyboard::SetState(true, 800);
    EXPECT_EQ(slide->GetKeyboardHeight(), 0);
    world.StepFrames(1);
    EXPECT_FLOAT_EQ(own->anchoredPosition().y, 0);
}

}  // namespace

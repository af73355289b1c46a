/*
 * Opens, turns and closes a colour picker panel that exists as two objects, one for portrait and
 * one for landscape. ColorPicker_UI toggles the open flag, and a frame stepped after an
 * orientation change lets the controller show the object that fits. Once closed, by the toggle or
 * by ForcedCloseUI, neither object may come back when the device turns.
 */
#include "module/wardrobe/ColourPicker_Controller.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Screen.h"

namespace {

using engine::ScreenOrientation;

class ColourPickerControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        portrait = world.CreateGameObject("ColourPicker");
        landscape = world.CreateGameObject("ColourPicker_landScape");
        portrait->SetActive(false);
        landscape->SetActive(false);
        controller = world.CreateGameObject("ColourPickerPanel")->AddComponent<ColourPicker_Controller>();
        controller->ColourPicker = portrait;
        controller->ColourPicker_landScape = landscape;
        world.Step(1.0 / 60);
    }

    // The frame step belongs to the helper because the tests read the panels right after it, once
    // the controller has seen the new orientation.
    void Hold(ScreenOrientation o) {
        engine::Screen::SetDeviceOrientation(o);
        world.Step(1.0 / 60);
    }

    engine::World world;
    engine::GameObject* portrait = nullptr;
    engine::GameObject* landscape = nullptr;
    ColourPicker_Controller* controller = nullptr;
};

TEST_F(ColourPickerControllerTest, WhileOpenThePanelFollowsTheScreenOrientation) {
    controller->ColorPicker_UI();
    EXPECT_TRUE(controller->_isUIOpen);
    struct Case {
        ScreenOrientation orientation;
        bool landscapeShown;
    };
    // Portrait and landscape alternate, so each row after the first must swap both objects.
    const Case cases[] = {
        {ScreenOrientation::Portrait, false},
        {ScreenOrientation::LandscapeLeft, true},
        {ScreenOrientation::PortraitUpsideDown, false},
        {ScreenOrientation::LandscapeRight, true},
    };
    for (const Case& c : cases) {
        Hold(c.orientation);
        EXPECT_EQ(ColourPicker_Controller::IsLandscape(), c.landscapeShown);
        EXPECT_EQ(landscape->activeSelf(), c.landscapeShown);
        EXPECT_EQ(portrait->activeSelf(), !c.landscapeShown);
    }
}

TEST_F(ColourPickerControllerTest, ClosingHidesBothPanelsAndTheyStayHidden) {
    controller->ColorPicker_UI();
    Hold(ScreenOrientation::Portrait);
    controller->ColorPicker_UI();
    EXPECT_FALSE(controller->_isUIOpen);
    // The turn comes after the close, so a controller that still followed the orientation would
    // show the landscape object here.
    Hold(ScreenOrientation::LandscapeLeft);
    EXPECT_FALSE(portrait->activeSelf());
    EXPECT_FALSE(landscape->activeSelf());

    controller->ColorPicker_UI();
    Hold(ScreenOrientation::LandscapeLeft);
    ASSERT_TRUE(landscape->activeSelf());
    controller->ForcedCloseUI();
    Hold(ScreenOrientation::Portrait);
    EXPECT_FALSE(controller->_isUIOpen);
    EXPECT_FALSE(portrait->activeSelf());
    EXPECT_FALSE(landscape->activeSelf());
}

}  // namespace

// Touches and the mouse on the shipped scenes: a phone has no mouse, a touch is a touch only, and the
// lobby's gestures stay in the lobby.
#include "e2e/ShippedModule.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "module/wardrobe/FiitingRoomController.h"

namespace {

class ShippedInput : public shipped::ShippedModule {
protected:
    FiitingRoomController* FittingRoomView() {
        engine::GameObject* object = world().Find("FittingRoomController");
        return object ? object->GetComponent<FiitingRoomController>() : nullptr;
    }
    void OpenFittingRoom() {
        Navigate("shop");
        ASSERT_TRUE(RunUntil([&] { return ShowsScene("FittingRoom_Scene"); }));
        Frames(60);  // the companion's set-up and the panel's tweens
        log->Clear();
    }
    static engine::Vector2 Centre() {
        return {static_cast<float>(engine::Screen::Width()) / 2,
                static_cast<float>(engine::Screen::Height()) / 2};
    }
};

TEST_F(ShippedInput, ATapOnThePhoneInTheFittingRoomTogglesThePanelOnceAndIsNoPoke) {
    StartModule(engine::RuntimePlatform::Android);
    EXPECT_FALSE(world().Service<engine::Input>().MousePresent());
    OpenFittingRoom();
    FiitingRoomController* view = FittingRoomView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->_isShowingUI);

    script.Tap(Centre());  // on the companion, away from the panel
    Frames(30);
    EXPECT_EQ(LogCountContaining("Screen tapped at position: "), 1u);
    EXPECT_EQ(LogCountContaining("Left mouse button clicked at: "), 0u);
    EXPECT_FALSE(view->_isShowingUI);
    // The lobby's gestures do not follow the companion into the fitting room.
    EXPECT_EQ(log->Count("[PlayerTouchHandler] Poke detected!"), 0u);

    script.Tap(Centre());
    Frames(30);
    EXPECT_TRUE(view->_isShowingUI);
    EXPECT_EQ(LogCountContaining("Screen tapped at position: "), 2u);
}

TEST_F(ShippedInput, TheEditorsMouseClickTogglesThePanelOnce) {
    StartModule(engine::RuntimePlatform::LinuxEditor);
    EXPECT_TRUE(world().Service<engine::Input>().MousePresent());
    OpenFittingRoom();
    FiitingRoomController* view = FittingRoomView();
    ASSERT_NE(view, nullptr);

    script.MouseClick(0, Centre());
    Frames(30);
    EXPECT_EQ(LogCountContaining("Left mouse button clicked at: "), 1u);
    EXPECT_EQ(LogCountContaining("Screen tapped at position: "), 0u);
    EXPECT_FALSE(view->_isShowingUI);
}

TEST_F(ShippedInput, APokeInTheLobbyStillReachesTheCompanion) {
    StartModule(engine::RuntimePlatform::Android);
    script.Tap(Centre());
    Frames(30);
    EXPECT_EQ(log->Count("[PlayerTouchHandler] Poke detected!"), 1u);

    // There and back: the lobby's companion still takes pokes, the fitting room's does not.
    OpenFittingRoom();
    script.Tap(Centre());
    Frames(30);
    EXPECT_EQ(log->Count("[PlayerTouchHandler] Poke detected!"), 0u);
    Navigate("lobby");
    ASSERT_TRUE(RunUntil([&] { return ShowsScene("MainScene"); }));
    Frames(60);
    script.Tap(Centre());
    Frames(30);
    EXPECT_EQ(log->Count("[PlayerTouchHandler] Poke detected!"), 1u);
}

}  // namespace

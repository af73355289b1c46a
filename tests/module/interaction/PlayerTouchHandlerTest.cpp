/*
 * Plays scripted presses onto the companion and checks which become pokes, rubs, rotation or
 * nothing. The touch handler classifies each press and passes it to the lobby's mode controller,
 * so the tests look at both ends: the handler's log lines and the controller's fields. Chat mode
 * is a static flag shared by all tests, so the fixture clears it before and after each one.
 */
#include <string>

#include "InteractionFixture.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "module/interaction/PlayerTouchHandler.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"

namespace {

using engine::ScriptedInput;
using engine::Vector2;
using interaction_test::InteractionFixture;

// The lobby camera looks along +z at the companion's collider, which covers the middle of the screen.
const char* kLobby = R"json({"scene": "MainScene", "objects": [
  {"name": "ModelCamera", "tag": "MainCamera", "position": [0, 1, -4], "components": [{"type": "Camera"}]},
  {"name": "BEXO_v4(Clone)", "position": [0, 1, 0], "components": [{"type": "PlayerTouchHandler"}],
   "children": [
     {"name": "BEXO_Holder"},
     {"name": "PokeCollider", "tag": "Player", "components": [{"type": "BoxCollider", "fields": {"size": [3, 3, 1]}}]}]},
  {"name": "MainController", "components": [{"type": "DeafultModeController", "fields": {
     "CurrentTarget": "BEXO_v4(Clone)/BEXO_Holder", "CameraMain": "ModelCamera"}}]}]})json";

constexpr Vector2 kCentre{540, 960};

// The mode controller is disabled so that its own updates do not interfere, yet the handler can
// still call its methods, and the tests rely on those calls taking effect.
class PlayerTouchHandlerTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        ChatModeController::_isChat = false;
        Load(kLobby);
        // The handler is under test; the mode controller's own per-frame touch tracking stays out of it.
        mode()->setEnabled(false);
        Step();
    }
    void TearDown() override {
        ChatModeController::_isChat = false;
        InteractionFixture::TearDown();
    }

    PlayerTouchHandler* handler() { return Get<PlayerTouchHandler>("BEXO_v4(Clone)"); }
    DeafultModeController* mode() { return Get<DeafultModeController>("MainController"); }
    size_t Pokes() { return log->Count("[PlayerTouchHandler] Poke detected!"); }
    size_t Rubs() { return log->Count("[PlayerTouchHandler] Rub detected!"); }

    // As a member it is created before SetUp runs, so messages logged while the scene loads are
    // captured too.
    engine::ScopedLogCapture log;
};

TEST_F(PlayerTouchHandlerTest, FindsTheLobbyControllerAtStart) {
    // The JSON names no controller for the handler, so it must have looked this one up itself.
    EXPECT_EQ(handler()->controller.get(), mode());
    EXPECT_FLOAT_EQ(handler()->pokeTimeThreshold, 0.3f);
    EXPECT_FLOAT_EQ(handler()->pokeDistanceThreshold, 15);
    EXPECT_FLOAT_EQ(handler()->rubTimeThreshold, 1.5f);
    EXPECT_FLOAT_EQ(handler()->rubDistanceThreshold, 50);
}

TEST_F(PlayerTouchHandlerTest, PressesBecomePokesRubsOrNothing) {
    struct Case {
        const char* what;
        ScriptedInput script;
        size_t pokes, rubs;
    };
    // A poke needs a release within 0.3 s and at most 15 pixels away; a rub needs more than 1.5 s
    // and more than 50 pixels of movement. The 20-pixel slip still counts as a poke because its
    // distance is taken from the last drag position, not from the press. The 100-pixel stroke in 1
    // s is too slow for a poke and too short in time for a rub.
    Case cases[] = {
        {"still release after 0.2 s", ScriptedInput().Hold(kCentre, 0.2f), 1, 0},
        {"still for 1 s", ScriptedInput().Hold(kCentre, 1.0f), 0, 0},
        {"still for 0.4 s", ScriptedInput().Hold(kCentre, 0.4f), 0, 0},
        {"quick 10-pixel slip", ScriptedInput().Drag(kCentre, kCentre + Vector2{8, 6}, 0.15f), 1, 0},
        {"quick 20-pixel slip measured from the last drag",
         ScriptedInput().Drag(kCentre, kCentre + Vector2{20, 0}, 0.15f), 1, 0},
        {"slow 100-pixel stroke over 2 s", ScriptedInput().Drag(kCentre, kCentre + Vector2{100, 0}, 2.0f), 0,
         1},
        {"long stroke of 40 pixels", ScriptedInput().Drag(kCentre, kCentre + Vector2{0, 40}, 2.0f), 0, 0},
        {"fast 100-pixel stroke", ScriptedInput().Drag(kCentre, kCentre + Vector2{0, 100}, 1.0f), 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one scene, so log and controller state are cleared for each. A leftover
        // _isExcited would make the controller ignore the next rub.
        log->Clear();
        mode()->PokeAmount = 0;
        mode()->_isExcited = false;
        Play(c.script);
        EXPECT_EQ(Pokes(), c.pokes);
        EXPECT_EQ(Rubs(), c.rubs);
        EXPECT_EQ(mode()->PokeAmount, static_cast<int>(c.pokes));  // each poke reached the companion
        EXPECT_EQ(mode()->_isExcited, c.rubs > 0);
        // The release has to clear the gesture state, or the next press would start with movement
        // already counted.
        EXPECT_FALSE(handler()->isRubbing);
        EXPECT_FLOAT_EQ(handler()->movementAccumulated, 0);
    }
}

TEST_F(PlayerTouchHandlerTest, ATapDeliversItsReleasePointToHandlePoke) {
    ScriptedInput tap;
    tap.Hold({600, 1000}, 0.2f);
    Play(tap);
    EXPECT_TRUE(log->Contains("HandlePoke called with position: (600.00, 1000.00)"));
    EXPECT_TRUE(log->ContainsSubstring("Hit object: PokeCollider (Tag: Player)"));
}

TEST_F(PlayerTouchHandlerTest, RubFiresAtTheFirstDragPastBothThresholdsAndOnlyOncePerPress) {
    ScriptedInput stroke;
    // At 100 pixels per second the 50-pixel threshold is passed after 0.5 s, so the time threshold
    // decides when the rub fires.
    stroke.Drag(kCentre, kCentre + Vector2{300, 0}, 3.0f);
    float pressTime = -1, rubTime = -1;
    for (int frame = 0; frame < 400 && !stroke.Idle(); ++frame) {
        StepWith(stroke);
        if (pressTime < 0) pressTime = engine::Time::time();
        if (rubTime < 0 && Rubs() > 0) rubTime = engine::Time::time();
    }
    StepWith(stroke);
    ASSERT_GE(rubTime, 0);
    EXPECT_GT(rubTime - pressTime, 1.5f);
    // Allows one and a half frames of 1/60 s, since the rub can be noticed only on a frame after
    // the threshold.
    EXPECT_LE(rubTime - pressTime, 1.5f + 1.5f / 60);
    EXPECT_EQ(Rubs(), 1u);
    EXPECT_EQ(log->Count("HandleRub CALLED"), 1u);
    EXPECT_EQ(Pokes(), 0u);
}

TEST_F(PlayerTouchHandlerTest, ASecondRubIsIgnoredUntilResetEmotion) {
    auto rub = [this] {
        ScriptedInput stroke;
        stroke.Drag(kCentre, kCentre + Vector2{100, 0}, 2.0f);
        Play(stroke);
    };
    rub();
    rub();
    // The handler recognises both strokes; it is the controller that drops the second one while
    // the companion is still excited.
    EXPECT_EQ(Rubs(), 2u);
    EXPECT_EQ(log->Count("HandleRub CALLED"), 1u);
    mode()->ResetEmotion();
    rub();
    EXPECT_EQ(log->Count("HandleRub CALLED"), 2u);
}

TEST_F(PlayerTouchHandlerTest, HorizontalDragRaisesIsRotatingUntilTheRelease) {
    ScriptedInput swipe;
    swipe.Drag(kCentre, kCentre + Vector2{200, 20}, 0.5f);
    bool rotatingDuringDrag = false;
    for (int frame = 0; frame < 100 && !swipe.Idle(); ++frame) {
        // Steps by hand instead of using Play, because IsRotating is cleared again at the release
        // and has to be sampled during the drag. The extra step after the loop delivers that
        // release.
        StepWith(swipe);
        rotatingDuringDrag = rotatingDuringDrag || mode()->IsRotating;
    }
    StepWith(swipe);
    EXPECT_TRUE(rotatingDuringDrag);
    EXPECT_FALSE(mode()->IsRotating);

    ScriptedInput upwards;
    upwards.Drag(kCentre, kCentre + Vector2{5, 200}, 0.5f);
    for (int frame = 0; frame < 100 && !upwards.Idle(); ++frame) {
        StepWith(upwards);
        EXPECT_FALSE(mode()->IsRotating);
    }
}

TEST_F(PlayerTouchHandlerTest, InChatModeNothingIsRecognisedButTheReleaseClearsIsRotating) {
    ChatModeController::_isChat = true;
    // Set by hand so that the clearing can be seen, as no gesture raises it in chat mode.
    mode()->IsRotating = true;
    ScriptedInput tapThenRub;
    tapThenRub.Hold(kCentre, 0.1f).Drag(kCentre, kCentre + Vector2{100, 0}, 2.0f);
    Play(tapThenRub);
    EXPECT_EQ(Pokes(), 0u);
    EXPECT_EQ(Rubs(), 0u);
    EXPECT_EQ(mode()->PokeAmount, 0);
    EXPECT_FALSE(mode()->IsRotating);
}

TEST_F(PlayerTouchHandlerTest, DisabledOutsideTheLobbyItRecognisesNothing) {
    handler()->setEnabled(false);
    ScriptedInput tap;
    tap.Hold(kCentre, 0.1f);
    Play(tap);
    EXPECT_EQ(Pokes(), 0u);
    EXPECT_EQ(mode()->PokeAmount, 0);
}

TEST_F(PlayerTouchHandlerTest, WithoutALobbyControllerGesturesAreLoggedAndGoNowhere) {
    // Removes the controller after the handler has already found it, so the handler must cope with
    // a reference whose target is gone. It still classifies and logs both gestures and resets its
    // own state, but calls nothing.
    world.DestroyImmediate(Object("MainController"));
    ScriptedInput gestures;
    gestures.Hold(kCentre, 0.1f).Drag(kCentre, kCentre + Vector2{100, 0}, 2.0f);
    Play(gestures);
    EXPECT_EQ(Pokes(), 1u);
    EXPECT_EQ(Rubs(), 1u);
    EXPECT_FALSE(log->ContainsSubstring("HandlePoke called"));
    EXPECT_FALSE(handler()->isRubbing);
}

}  // namespace

// The lobby controller: scripted taps and rubs on the companion through its touch handler, the poke ray's
// misses, the lobby's own touch tracking, and the island / lobby requests.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/data/SceneData.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/voice/ModesFixture.h"
#include "module/voice/RegisterToController.h"

namespace {

using engine::LogLevel;
using engine::ScriptedInput;
using engine::Vector2;
using modes_test::ModesFixture;

class DeafultModeControllerTest : public ModesFixture {
protected:
    void SetUp() override {
        ModesFixture::SetUp();
        LoadMainScene();
        lobby = Get<DeafultModeController>("MainController");
        animator = Get<engine::Animator>("BEXO_v4(Clone)/BEXO_Holder");
        ASSERT_NE(lobby, nullptr);
        ASSERT_NE(animator, nullptr);
        log->Clear();
    }

    // One tap on the companion; answers the body's state right after it, then (unless told to leave it)
    // puts the body back to idle so that the next reaction shows as a new state. Leaving the angry
    // reaction that way ends it, as any road out of it does.
    std::string TapCompanion(bool thenIdle = true) {
        ScriptedInput script;
        script.Tap(CompanionOnScreen());
        Play(script, 1);
        const std::string state = animator->GetCurrentAnimatorStateInfo(0).name;
        if (thenIdle) animator->Play("Idle");
        return state;
    }
    static bool IsPokeReaction(const std::string& state) {
        return state == "Annoyed1" || state == "Annoyed3";
    }

    DeafultModeController* lobby = nullptr;
    engine::Animator* animator = nullptr;
};

TEST_F(DeafultModeControllerTest, FiveTapsOnTheCompanionArePokesAndTheSixthMakesItAngry) {
    for (int poke = 1; poke <= 5; ++poke) {
        SCOPED_TRACE("poke " + std::to_string(poke));
        EXPECT_TRUE(IsPokeReaction(TapCompanion()));
        EXPECT_EQ(lobby->PokeAmount, poke);
        EXPECT_FALSE(lobby->_isEmoting);
    }
    EXPECT_EQ(TapCompanion(false), "Angry");
    EXPECT_TRUE(lobby->_isEmoting);
    EXPECT_EQ(log->Count("[PlayerTouchHandler] Poke detected!"), 6u);
    EXPECT_EQ(log->Count("Hit object: BEXO_v4(Clone) (Tag: Player) at (0.00, 1.00, -0.50)"), 6u);
    EXPECT_EQ(log->Count("HandlePoke called with position: (540.00, 960.00)"), 6u);

    // Anger goes on until the angry reaction calls back at its end.
    EXPECT_EQ(TapCompanion(false), "Angry");
    EXPECT_EQ(lobby->PokeAmount, 7);
    ScriptedInput tap;
    tap.Tap(CompanionOnScreen());
    Play(tap, 1);
    ASSERT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Angry");
    StepSeconds(2.0);
    EXPECT_EQ(lobby->PokeAmount, 0);
    EXPECT_FALSE(lobby->_isEmoting);
    EXPECT_TRUE(IsPokeReaction(TapCompanion()));
    EXPECT_EQ(lobby->PokeAmount, 1);
}

TEST_F(DeafultModeControllerTest, ALongMovingPressIsOneRubUntilTheRubReactionHasEnded) {
    const Vector2 from = CompanionOnScreen();
    ScriptedInput rub;
    rub.Drag(from, from + Vector2{0, 120}, 2.0f);
    Play(rub, 1);
    EXPECT_EQ(log->Count("HandleRub CALLED"), 1u);
    EXPECT_EQ(log->Count("[PlayerTouchHandler] Rub detected!"), 1u);
    EXPECT_FALSE(log->Contains("[PlayerTouchHandler] Poke detected!"));
    EXPECT_TRUE(lobby->_isExcited);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Bashful");
    EXPECT_EQ(lobby->PokeAmount, 0);

    // A second rub while the reaction plays is ignored by the lobby controller.
    ScriptedInput again;
    again.Drag(from, from + Vector2{0, -120}, 1.7f);
    Play(again, 1);
    EXPECT_EQ(log->Count("[PlayerTouchHandler] Rub detected!"), 2u);
    EXPECT_EQ(log->Count("HandleRub CALLED"), 1u);

    // The reaction's end re-arms it.
    StepSeconds(3.0);
    EXPECT_FALSE(lobby->_isExcited);
    Play(rub.Drag(from, from + Vector2{0, 120}, 2.0f), 1);
    EXPECT_EQ(log->Count("HandleRub CALLED"), 2u);
}

struct MissCase {
    Vector2 position;
    const char* hit;  // the start of the hit line, when something was hit
    const char* warning;
};

TEST_F(DeafultModeControllerTest, APokeThatMissesTheCompanionOnlyWarns) {
    const MissCase cases[] = {
        // Down to the ground in front of the companion.
        {{540, 10},
         "Hit object: Ground (Tag: Untagged) at (",
         "Hit object is not tagged 'Player'. Tag found: Untagged"},
        // Up into the empty sky.
        {{540, 1910}, nullptr, "Raycast did not hit anything at position (540.00, 1910.00)"},
    };
    for (const MissCase& c : cases) {
        SCOPED_TRACE(c.warning);
        log->Clear();
        lobby->HandlePoke(c.position);
        EXPECT_TRUE(log->Contains(c.warning));
        EXPECT_EQ(log->CountLevel(LogLevel::Warning), 1u);
        EXPECT_EQ(log->ContainsSubstring("Hit object: "), c.hit != nullptr);
        if (c.hit) {
            EXPECT_TRUE(log->ContainsSubstring(c.hit));
        }
        EXPECT_EQ(lobby->PokeAmount, 0);
    }
}

TEST_F(DeafultModeControllerTest, LobbyTouchTrackingFollowsTheFirstTouch) {
    engine::Input& input = world.Service<engine::Input>();
    input.TouchBegin(0, {100, 100});
    Step();
    EXPECT_TRUE(lobby->isSwiping);
    EXPECT_EQ(lobby->startTouchPosition.x, 100);

    input.TouchMove(0, {130, 104});  // mostly sideways
    Step();
    EXPECT_TRUE(lobby->IsRotating);
    EXPECT_NEAR(lobby->rubMovementAccumulated, 30.266f, 1e-3f);
    EXPECT_EQ(lobby->endTouchPosition.x, 130);

    input.TouchMove(0, {132, 144});  // mostly upwards
    Step();
    EXPECT_FALSE(lobby->IsRotating);
    EXPECT_NEAR(lobby->rubMovementAccumulated, 30.266f + 40.050f, 1e-3f);
    EXPECT_EQ(lobby->startTouchPosition.y, 144);

    input.TouchEnd(0, {132, 144});
    Step();
    EXPECT_FALSE(lobby->isSwiping);
    EXPECT_EQ(lobby->rubMovementAccumulated, 0);
    EXPECT_FALSE(log->Contains("No EventSystem found in the scene."));
}

TEST_F(DeafultModeControllerTest, TouchTrackingRestsDuringChatAndAngerAndWarnsWithoutEventSystem) {
    engine::Input& input = world.Service<engine::Input>();
    for (bool* pause : {&ChatModeController::_isChat, &lobby->_isEmoting}) {
        *pause = true;
        input.TouchBegin(0, {100, 100});
        Step();
        input.TouchMove(0, {160, 100});
        Step();
        EXPECT_FALSE(lobby->isSwiping);
        EXPECT_EQ(lobby->rubMovementAccumulated, 0);
        input.TouchEnd(0, {160, 100});
        Step();
        *pause = false;
    }

    world.DestroyImmediate(Object("EventSystem"));
    log->Clear();
    input.TouchBegin(0, {100, 100});
    Step();
    EXPECT_TRUE(log->Contains("No EventSystem found in the scene."));
    EXPECT_TRUE(lobby->isSwiping) << "without an event system nothing is over the UI";
}

TEST_F(DeafultModeControllerTest, TouchesOnAnElementOfTheUILayerAreNotTracked) {
    // Two panels over the bottom-left corner of an overlay canvas; only one is on the "UI" layer.
    const char* kPanels =
        R"({"scene": "MainScene", "objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
      "children": [
        {"name": "Menu", "layer": "UI", "position": [100, 100, 0],
         "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 200]}}, {"type": "Image"}]},
        {"name": "Decal", "position": [500, 100, 0],
         "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 200]}}, {"type": "Image"}]}]}]})";
    std::string error;
    auto doc = engine::SceneDocument::Parse(kPanels, "panels.json", error);
    ASSERT_TRUE(doc) << error;
    doc->Instantiate(world, world.sceneManager().GetActiveScene());

    struct Case {
        Vector2 position;
        bool tracked;
    };
    for (const Case c : {Case{{100, 100}, false}, Case{{500, 100}, true}, Case{{900, 100}, true}}) {
        SCOPED_TRACE(c.position.x);
        world.Service<engine::Input>().TouchBegin(0, c.position);
        Step();
        EXPECT_EQ(lobby->isSwiping, c.tracked);
        world.Service<engine::Input>().TouchEnd(0, c.position);
        Step();
        EXPECT_FALSE(lobby->isSwiping);
    }
}

TEST_F(DeafultModeControllerTest, IslandAndLobbyRequestsGoToTheCompanionOnlyFromTheOtherMode) {
    engine::Transform* freeLook = Object("BEXO_v4(Clone)/FreeLookCamera")->transform();
    engine::Transform* holder = Object("BEXO_v4(Clone)/BEXO_Holder")->transform();
    const engine::Vector3 lobbyCamera = Object("BEXO_v4(Clone)/ModelCamera")->transform()->position();
    const engine::Vector3 freeLookStart = freeLook->position();
    ASSERT_GT((freeLookStart - lobbyCamera).Magnitude(), 0.5f);

    // The companion's lobby switch brings the free-look camera to the lobby camera; already in the lobby,
    // the request does not reach it.
    lobby->SwitchToLobbyMode();
    EXPECT_TRUE(DeafultModeController::_isLobby);
    EXPECT_EQ(freeLook->position(), freeLookStart);
    EXPECT_TRUE(Active("BEXO_v4(Clone)/ModelCamera"));

    lobby->SwitchToIslandMode();
    EXPECT_FALSE(DeafultModeController::_isLobby);
    EXPECT_TRUE(Active("BEXO_v4(Clone)/FreeLookCamera"));
    StepSeconds(0.5);
    // The companion's island switch straightens the holder; already on the island, a turn stays.
    holder->setLocalRotation(engine::Quaternion::Euler(0, 40, 0));
    lobby->SwitchToIslandMode();
    StepSeconds(0.5);
    EXPECT_NEAR(holder->localEulerAngles().y, 40, 1e-3);
    EXPECT_TRUE(Active("BEXO_v4(Clone)/FreeLookCamera"));

    lobby->SwitchToLobbyMode();
    EXPECT_TRUE(DeafultModeController::_isLobby);
    EXPECT_FALSE(Active("BEXO_v4(Clone)/FreeLookCamera"));
    EXPECT_TRUE(Active("BEXO_v4(Clone)/ModelCamera"));
    const engine::Vector3 lobbyCameraNow = Object("BEXO_v4(Clone)/ModelCamera")->transform()->position();
    EXPECT_LT((freeLook->position() - lobbyCameraNow).Magnitude(), 1e-4f);

    // The lobby shadow is the companion's.
    lobby->CloseCharacterShadow_Lobby();
    EXPECT_FALSE(Active("BEXO_v4(Clone)/BEXO_Holder/Walk.001/sahdow"));
    lobby->OpenCharacterShadow_Lobby();
    EXPECT_TRUE(Active("BEXO_v4(Clone)/BEXO_Holder/Walk.001/sahdow"));
}

TEST_F(DeafultModeControllerTest, WithoutAWiredCompanionTheRequestsChangeNoFlag) {
    lobby->CurrentTarget = nullptr;
    lobby->SwitchToIslandMode();
    EXPECT_TRUE(DeafultModeController::_isLobby);
    DeafultModeController::_isLobby = false;
    lobby->SwitchToLobbyMode();
    EXPECT_FALSE(DeafultModeController::_isLobby);
    EXPECT_EQ(log->Count("No companion wired to the lobby controller."), 2u);
}

}  // namespace

// Chat mode: the zoom in and out, the animation command and its test keys, culling-mask edits and the
// initialisation's failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Layers.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/rig/CameraBrain.h"
#include "engine/rig/FreeLookCamera.h"
#include "engine/rig/VirtualCamera.h"
#include "module/expression/FacialAnimation.h"
#include "module/interaction/FollowPosition.h"
#include "module/interaction/PlayerController.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/voice/ModesFixture.h"

namespace {

using engine::LogLevel;
using engine::Vector3;
using modes_test::ModesFixture;

// Serves positions and scales; angles use their own tolerance of 0.01 degrees.
constexpr float kTolerance = 1e-3f;

// Checks each axis separately, so a failure names the component that is off.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Angles compared on the circle.
void ExpectAngle(float actual, float expected) {
    // The remainder keeps the sign of the difference and lies between -360 and 360, so one
    // correction either way gives the shortest turn. For 359.995 against 0 the remainder 359.995
    // becomes -0.005 and passes; 358.25 against -1.75 leaves 0.
    float d = std::fmod(actual - expected, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    EXPECT_NEAR(d, 0.0f, 0.01f) << actual << " vs " << expected;
}

// The layer's number is the shift count, so the name must belong to a known layer.
bool HasLayer(std::uint32_t mask, const char* layer) {
    return (mask >> engine::Layers::NameToLayer(layer)) & 1u;
}

class ChatModeControllerTest : public ModesFixture {
protected:
    // The base set-up has to run before the scene is loaded, and the lookups by path need the
    // loaded scene. The log is cleared last so that counts in the tests leave out loading
    // messages.
    void SetUp() override {
        ModesFixture::SetUp();
        LoadMainScene();
        chat = Get<ChatModeController>("ControllerTower");
        // A fatal failure here leaves the set-up, and the test body is then not run with a null
        // controller.
        ASSERT_NE(chat, nullptr);
        camera = Object("BEXO_v4(Clone)/MainCamera");
        body = Object("BEXO_v4(Clone)/BEXO_Holder")->transform();
        animator = body->GetComponent<engine::Animator>();
        log->Clear();
    }

    // Reads the mask afresh on each call, so a value stored earlier can be compared with the
    // current one.
    std::uint32_t Mask() { return camera->GetComponent<engine::Camera>()->cullingMask(); }
    float ShadowHeight() {
        return Get<FollowPosition>("BEXO_v4(Clone)/BEXO_Holder/Walk.001/sahdow")->TargetY;
    }

    // These point into the loaded scene and own nothing; they hold only while the scene's objects
    // exist.
    ChatModeController* chat = nullptr;
    engine::GameObject* camera = nullptr;
    engine::Transform* body = nullptr;
    engine::Animator* animator = nullptr;
};

TEST_F(ChatModeControllerTest, EnteringChatZoomsTheMainCameraOnAShrunkenTiltedCompanion) {
    // Taken before entering, as the reference for which layer bits chat mode changes.
    const std::uint32_t lobbyMask = Mask();
    chat->EnterChatMode();

    // At once: cameras, light, shadow, flags, the jump, the hand object, the mask.
    EXPECT_FALSE(Active("BEXO_v4(Clone)/ModelCamera"));
    EXPECT_FALSE(Active("BEXO_v4(Clone)/FreeLookCamera"));
    EXPECT_TRUE(Active("BEXO_v4(Clone)/MainCamera"));
    // The main camera takes over from the lobby camera's position, so the zoom starts without a
    // visible jump.
    ExpectNear(camera->transform()->position(),
               Object("BEXO_v4(Clone)/ModelCamera")->transform()->position());
    EXPECT_TRUE(Active("BEXO_v4(Clone)/ZoomedLight"));
    EXPECT_FLOAT_EQ(ShadowHeight(), -0.025f);
    EXPECT_TRUE(ChatModeController::_isChat);
    EXPECT_TRUE(Get<PlayerController>("BEXO_v4(Clone)")->_isChat);
    EXPECT_FALSE(DeafultModeController::_isLobby);
    EXPECT_FALSE(Active("BEXO_v4(Clone)/BEXO_Holder/Bexo_Rig/Body/LeftArm/LeftHand/Wand"));
    EXPECT_TRUE(HasLayer(Mask(), "Background"));
    EXPECT_FALSE(HasLayer(Mask(), "Obstacles"));
    EXPECT_FALSE(HasLayer(Mask(), "Ground"));
    // Adding the edited layers to both sides cancels the intended changes, so equality shows that
    // no other bit moved. It also needs Background to be on now and Obstacles and Ground to have
    // been on in the lobby.
    EXPECT_EQ(Mask() | engine::Layers::GetMask({"Obstacles", "Ground"}),
              lobbyMask | engine::Layers::GetMask({"Background"}));
    // The jump is requested on entry, but the animator reports the new state only after a step.
    Step();
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Jump");

    // After the 0.3 s tweens: the zoomed pose; the body's tilt holds through the 0.5 s tilt that follows.
    StepSeconds(0.35);
    ExpectNear(camera->transform()->localPosition(), {0, -0.45f, 2});
    const Vector3 euler = camera->transform()->localEulerAngles();
    // The pitch is negative and may be reported as 358.25, hence the comparison on the circle.
    ExpectAngle(euler.x, -1.75f);
    ExpectAngle(euler.y, 180);
    ExpectAngle(euler.z, 0);
    ExpectNear(body->localScale(), {0.5f, 0.5f, 0.5f});
    ExpectAngle(body->localEulerAngles().x, 18);
    EXPECT_FLOAT_EQ(chat->animatedValue, 40);
    // The tweened number must also arrive in the lens, not just in the controller's field.
    EXPECT_FLOAT_EQ(camera->GetComponent<engine::VirtualCamera>()->m_Lens.FieldOfView, 40);
    // Makes 0.95 s in all, beyond the 0.8 s that the zoom and the following tilt take together.
    StepSeconds(0.6);
    ExpectAngle(body->localEulerAngles().x, 18);
}

TEST_F(ChatModeControllerTest, LeavingChatEndsAfterPointThreeSecondsWhateverTheCameraReturnTakes) {
    // The times below depend on this duration: the first check must fall between 0.3 s and 0.6 s.
    ASSERT_FLOAT_EQ(chat->transitionSpeed, 0.6f);
    chat->EnterChatMode();
    StepSeconds(0.9);  // past the body's tilt that follows the zoom
    // The lobby camera's position is the goal of the return, saved before leaving starts.
    const Vector3 lobbyCamera = Object("BEXO_v4(Clone)/ModelCamera")->transform()->position();
    const std::uint32_t chatMask = Mask();

    chat->ExtChatMode();
    // At once: light off, hand object back, lobby shadow height, the idle pose; still chat.
    EXPECT_FALSE(Active("BEXO_v4(Clone)/ZoomedLight"));
    EXPECT_TRUE(Active("BEXO_v4(Clone)/BEXO_Holder/Bexo_Rig/Body/LeftArm/LeftHand/Wand"));
    EXPECT_FLOAT_EQ(ShadowHeight(), -0.052f);
    // Both flags and the mask wait for the delayed end, so until then the program still counts as
    // being in chat.
    EXPECT_TRUE(ChatModeController::_isChat);
    EXPECT_FALSE(DeafultModeController::_isLobby);
    EXPECT_EQ(Mask(), chatMask);

    // Lands just after the 0.3 s end and well before the 0.6 s camera return is over.
    StepSeconds(0.35);
    EXPECT_FALSE(ChatModeController::_isChat);
    EXPECT_FALSE(Get<PlayerController>("BEXO_v4(Clone)")->_isChat);
    EXPECT_TRUE(DeafultModeController::_isLobby);
    EXPECT_TRUE(Active("BEXO_v4(Clone)/ModelCamera"));
    EXPECT_FALSE(Active("BEXO_v4(Clone)/MainCamera"));
    // The mask edits of entering are undone here: Background goes, Obstacles and Ground come back.
    EXPECT_FALSE(HasLayer(Mask(), "Background"));
    EXPECT_TRUE(HasLayer(Mask(), "Obstacles"));
    EXPECT_TRUE(HasLayer(Mask(), "Ground"));
    ExpectNear(body->localScale(), {1, 1, 1});
    ExpectAngle(body->localEulerAngles().x, 0);
    // The camera is still on its way back (0.6 s).
    EXPECT_GT(Vector3::Distance(camera->transform()->position(), lobbyCamera), 0.05f);

    // Reaches 0.65 s. The main camera's object has been inactive since the end of chat, yet its
    // return tween still has to bring it to the goal.
    StepSeconds(0.3);
    ExpectNear(camera->transform()->position(), lobbyCamera);
}

TEST_F(ChatModeControllerTest, ChatIsRefusedWhileOnTheIslandOrAlreadyInChatAndLeavingNeedsChat) {
    // Clearing the lobby flag is enough to stand for being on the island; no island switch is run.
    DeafultModeController::_isLobby = false;
    chat->EnterChatMode();
    EXPECT_FALSE(ChatModeController::_isChat);
    EXPECT_FALSE(Active("BEXO_v4(Clone)/MainCamera"));

    chat->ExtChatMode();
    // Waits longer than the 0.3 s exit, because a wrongly started exit would set the lobby flag
    // only at its end.
    StepSeconds(0.4);
    EXPECT_FALSE(DeafultModeController::_isLobby) << "leaving chat when not in chat changes nothing";

    DeafultModeController::_isLobby = true;
    chat->EnterChatMode();
    StepSeconds(0.35);
    // Recorded once the first zoom is over; the second request must leave the camera there.
    const Vector3 zoomed = camera->transform()->position();
    chat->EnterChatMode();
    StepSeconds(0.35);
    ExpectNear(camera->transform()->position(), zoomed);
    EXPECT_TRUE(ChatModeController::_isChat);
}

// One command text with the three body flags, the face and the missing-data message it should lead
// to.
struct CommandCase {
    const char* text;
    bool thinking, drawing, finding;
    FacialAnimation::EmotionState face;
    bool dataMissing;
};

TEST_F(ChatModeControllerTest, AnimationCommandsPlayTheirBodyAnimationByExactWord) {
    using ES = FacialAnimation::EmotionState;
    auto* face = Get<FacialAnimation>("BEXO_v4(Clone)/BEXO_Holder");
    // An empty word, a null, an absent key and JSON that is no object all count as missing data.
    // An unknown word such as "dance", or "Thinking" with a capital, is present but matches
    // nothing, so it plays nothing and logs no such message.
    const CommandCase cases[] = {
        {R"({ "animation":"thinking" })", true, false, false, ES::idle, false},
        {R"({ "animation":"drawing" })", false, true, false, ES::idle, false},
        {R"({ "animation":"searching" })", false, false, true, ES::idle, false},
        {R"({ "animation":"talking" })", false, false, false, ES::talking, false},
        {R"({ "animation":"calling" })", false, false, false, ES::calling, false},
        {R"({"animation":"Thinking"})", false, false, false, ES::idle, false},
        {R"({"animation":"dance","extra":1})", false, false, false, ES::idle, false},
        {R"({"animation":""})", false, false, false, ES::idle, true},
        {R"({"animation":null})", false, false, false, ES::idle, true},
        {"{}", false, false, false, ES::idle, true},
        {"null", false, false, false, ES::idle, true},
        {"[1,2]", false, false, false, ES::idle, true},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Going idle first removes the pose and face left by the previous case; without it a flag
        // could still be true from an earlier command.
        chat->BEXOAction("idle");
        ASSERT_EQ(face->ES, ES::idle);
        // Clearing after the reset keeps an earlier case's missing-data message from satisfying
        // this one.
        log->Clear();
        chat->GetAnimationCommand(c.text);
        EXPECT_EQ(animator->GetBool("isThinkingNow"), c.thinking);
        EXPECT_EQ(animator->GetBool("isDrawingNow"), c.drawing);
        EXPECT_EQ(animator->GetBool("isFinding"), c.finding);
        EXPECT_EQ(face->ES, c.face);
        EXPECT_EQ(log->Contains("Data is missing."), c.dataMissing);
    }
}

TEST_F(ChatModeControllerTest, TextThatIsNotJsonLogsTheParserErrorAndPlaysNothing) {
    // The closing brace is absent, so parsing itself fails. That path logs one error and stops
    // before the check for missing data.
    chat->GetAnimationCommand(R"({"animation":"thinking")");
    EXPECT_EQ(log->CountLevel(LogLevel::Error), 1u);
    EXPECT_FALSE(log->Contains("Data is missing."));
    EXPECT_FALSE(animator->GetBool("isThinkingNow"));
}

TEST_F(ChatModeControllerTest, IdleEndsAPoseAndTheFacesExpression) {
    // Thinking sets a flag on the body and talking changes the face, so idle has both to undo.
    chat->GetAnimationCommand(R"({"animation":"thinking"})");
    chat->GetAnimationCommand(R"({"animation":"talking"})");
    chat->BEXOAction("idle");
    EXPECT_FALSE(animator->GetBool("isThinkingNow"));
    EXPECT_EQ(Get<FacialAnimation>("BEXO_v4(Clone)/BEXO_Holder")->ES, FacialAnimation::EmotionState::idle);
    EXPECT_TRUE(animator->GetBool("BackIdle"));
}

TEST_F(ChatModeControllerTest, TestKeysF4ToF9SendTheirCommandsOnRelease) {
    struct KeyCase {
        engine::KeyCode key;
        const char* command;
        const char* parameter;
    };
    // Talking and calling act on the face and idle only ends things, so these have no animator
    // flag to check and carry a null parameter.
    const KeyCase cases[] = {
        {engine::KeyCode::F4, R"({ "animation":"thinking" })", "isThinkingNow"},
        {engine::KeyCode::F5, R"({ "animation":"drawing" })", "isDrawingNow"},
        {engine::KeyCode::F6, R"({ "animation":"searching" })", "isFinding"},
        {engine::KeyCode::F7, R"({ "animation":"talking" })", nullptr},
        {engine::KeyCode::F8, R"({ "animation":"calling" })", nullptr},
        {engine::KeyCode::F9, R"({ "animation":"idle" })", nullptr},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.command);
        log->Clear();
        // Input is seen by the controller on the next step, so press and release each need a step
        // of their own.
        world.Service<engine::Input>().PressKey(c.key);
        Step();
        EXPECT_FALSE(log->Contains(c.command)) << "nothing on the press";
        world.Service<engine::Input>().ReleaseKey(c.key);
        Step();
        // Exactly one entry shows that a release sends its command once and does not repeat it.
        EXPECT_EQ(log->Count(c.command), 1u);
        if (c.parameter) {
            EXPECT_TRUE(animator->GetBool(c.parameter));
        }
    }
    // F9 ended the last pose.
    EXPECT_FALSE(animator->GetBool("isFinding"));
}

TEST_F(ChatModeControllerTest, LayerEditsChangeOneBitAndUnknownLayersOnlyWarn) {
    const std::uint32_t before = Mask();
    chat->RemoveLayer("Ground");
    EXPECT_EQ(Mask(), before & ~engine::Layers::GetMask({"Ground"}));
    chat->AddLayer("Ground");
    // Returning to the exact earlier mask works because Ground was on at the start; adding it only
    // sets that bit again.
    EXPECT_EQ(Mask(), before);

    log->Clear();
    chat->AddLayer("NoSuchLayer");
    chat->RemoveLayer("NoSuchLayer");
    EXPECT_EQ(Mask(), before);
    // Adding and removing each warn once and leave the mask alone.
    EXPECT_EQ(log->Count("Layer not found: NoSuchLayer"), 2u);
    EXPECT_EQ(log->CountLevel(LogLevel::Warning), 2u);
}

TEST_F(ChatModeControllerTest, InitialisationTakesTheCompanionsBodyAndPriorities) {
    EXPECT_EQ(chat->BEXOBody.get(), body);
    EXPECT_EQ(chat->PC.get(), Get<PlayerController>("BEXO_v4(Clone)"));
    EXPECT_EQ(chat->PreviousModalLocation.get(), Object("BEXO_v4(Clone)/ModelCamera")->transform());
    EXPECT_EQ(chat->mainCamera_Priority->Priority, 0);
    EXPECT_EQ(chat->freeLookCamera_Priority->Priority, 1);
    // The lobby camera is the main camera while the lobby shows.
    EXPECT_EQ(chat->brain.get(), Get<engine::CameraBrain>("BEXO_v4(Clone)/ModelCamera"));

    // The priorities and blend already hold their free-look values after initialisation, so they
    // are upset first; otherwise the checks would pass even if the switch wrote nothing.
    chat->mainCamera_Priority->Priority = 7;
    chat->brain->m_DefaultBlend = {engine::BlendDefinition::Style::Cut, 0};
    chat->SwitchToFreeLook();
    EXPECT_EQ(chat->mainCamera_Priority->Priority, 0);
    EXPECT_EQ(chat->freeLookCamera_Priority->Priority, 1);
    EXPECT_EQ(chat->brain->m_DefaultBlend.m_Style, engine::BlendDefinition::Style::EaseInOut);
    EXPECT_FLOAT_EQ(chat->brain->m_DefaultBlend.m_Time, 1.0f);
}

TEST_F(ChatModeControllerTest, InitialisationWithoutALobbyCameraOrBrainLogsBothAndGoesOn) {
    // A lone controller handed only a main camera, in a world whose main camera has no brain.
    world.DestroyImmediate(Get<engine::CameraBrain>("BEXO_v4(Clone)/ModelCamera"));
    engine::GameObject* tower = world.CreateGameObject("SecondTower");
    auto* lone = tower->AddComponent<ChatModeController>();
    // Only the main camera is passed and every other argument is null, which leaves the lobby
    // camera missing.
    lone->AssigningSelf(nullptr, camera, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log->Contains("assigning self"));
    // The rest of the initialisation runs as a task over the following frames, unlike the message
    // logged directly by the call.
    Step(2);
    EXPECT_TRUE(log->Contains("Missing Modal Camera"));
    EXPECT_TRUE(log->Contains("CameraBrain is missing on the main camera."));
    // The count limits the failures to the two named above; another null argument must not add an
    // error.
    EXPECT_EQ(log->CountLevel(LogLevel::Error), 2u);
    EXPECT_EQ(lone->mainCamera_Priority->Priority, 0) << "the task went on after the missing brain";
    // The body was not handed over, so the controller has to find it in the world by itself.
    EXPECT_EQ(lone->BEXOBody.get(), body);

    // Unwired for the modes: entering chat changes nothing.
    lone->EnterChatMode();
    // The mode flags are static and shared with the scene's own controller, so a refused entry
    // must leave them in the lobby state.
    EXPECT_FALSE(ChatModeController::_isChat);
    EXPECT_TRUE(DeafultModeController::_isLobby);
}

}  // namespace

/*
 * Builds the companion from scene JSON with its animator controller and checks that body requests
 * move the state machine, the face, the props and the lobby controller together. The fixture first
 * fills FaceAssets, because the scene data names its textures and controller by key, then
 * instantiates the scene, looks up the components and steps one frame so that they can connect.
 * The tests call the body directly, by message name or through the mode controller, step the world
 * and read the animator state, the face, the flags and the captured log. The last test uses a bare
 * object instead, to show that the operations work without references.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/log/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/tween/Ease.h"
#include "module/expression/FaceAssets.h"
#include "module/expression/FacialAnimation.h"
#include "module/expression/testAnimController.h"
#include "module/voice/DeafultModeController.h"

namespace {

using State = FacialAnimation::EmotionState;

// Events land on frame boundaries, so the timing checks below allow one or two of these frames as
// slack.
constexpr double kFrame = 1.0 / 64;

// The companion as the content builds it: the body's state machine with the shipped controller, the foot
// dust, the props and the face on "BEXO_Holder", and the lobby controller on "MainController".
const char* kScene = R"json({"scene": "MainScene", "objects": [
  {"name": "MainController", "components": [
    {"type": "DeafultModeController", "fields": {"CurrentTarget": "BEXO_v4(Clone)/BEXO_Holder"}}]},
  {"name": "BEXO_v4(Clone)", "children": [
    {"name": "BEXO_Holder", "components": [
      {"type": "Animator", "fields": {"controller": "BEXO_Animator"}},
      {"type": "AudioSource", "fields": {"playOnAwake": false}},
      {"type": "PlayerController", "fields": {"FootEffect": "BEXO_v4(Clone)/BEXO_Holder/Dust_PS"}},
      {"type": "testAnimController", "fields": {
        "DrawingBoard": "BEXO_v4(Clone)/BEXO_Holder/DrawingBoard",
        "Magnifier": "BEXO_v4(Clone)/BEXO_Holder/Magnifier",
        "FA": "BEXO_v4(Clone)/BEXO_Holder/Face"}}],
     "children": [
      {"name": "DrawingBoard", "scale": [0, 0, 0]},
      {"name": "Magnifier", "active": false},
      {"name": "Dust_PS", "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": false, "loop": false}}]},
      {"name": "Face", "components": [
        {"type": "SkinnedMeshRenderer"},
        {"type": "FacialAnimation", "fields": {
          "emissionMaterial": "Mat_BEXO_Face", "idleTexture": "idle",
          "idleTextures": ["idle_0", "idle_1"], "pokeTextures": ["poke_0", "poke_1"],
          "angryTextures": ["angry_0", "angry_1"], "happytextures": ["happy_0", "happy_1"],
          "thinkingTextures": ["thinking_0", "thinking_1"], "findingTextures": ["finding_0", "finding_1"],
          "talkingTextures": ["talking_0", "talking_1"], "phoneTextures": ["phone_0", "phone_1"]}}]}]}]}]})json";

class testAnimControllerTest : public ::testing::Test {
protected:
    // Uses fatal assertions, so that a broken setup skips the test body, which works with the
    // pointers cached here without checking them again.
    void SetUp() override {
        for (const char* prefix :
             {"idle", "poke", "angry", "happy", "thinking", "finding", "talking", "phone"}) {
            assets.FlipBook(prefix, 2);
        }
        // The plain start texture is not part of any flip-book, so it has to be added by itself
        // for the face's idleTexture key.
        assets.Texture("idle");
        std::string error;
        // The key must match the Animator's "controller" field in the scene, since FaceAssets
        // finds the controller by that name.
        ASSERT_TRUE(assets.Controller(
            COMPANION_BINARY_DIR "/content/storage/public/remote_resources/Android/anim/BEXO_Animator.json",
            "BEXO_Animator", error))
            << error;
        // The asset source is passed in here, so the textures and the controller must have been
        // registered before this call.
        auto doc = engine::SceneDocument::Parse(kScene, "MainScene.json", error, &assets);
        ASSERT_TRUE(doc) << error;
        doc->Instantiate(world, nullptr);
        holder = world.Find("BEXO_v4(Clone)/BEXO_Holder");
        ASSERT_NE(holder, nullptr);
        body = holder->GetComponent<testAnimController>();
        animator = holder->GetComponent<engine::Animator>();
        face = holder->transform()->Find("Face")->gameObject()->GetComponent<FacialAnimation>();
        mode = world.Find("MainController")->GetComponent<DeafultModeController>();
        board = holder->transform()->Find("DrawingBoard");
        magnifier = holder->transform()->Find("Magnifier")->gameObject();
        world.Step(kFrame);
        // The scene gives the body only DrawingBoard, Magnifier and FA. Its animator, mode
        // controller and player controller must therefore have been found by the component itself
        // by the end of the first frame.
        ASSERT_EQ(body->thisAnim.get(), animator);
        ASSERT_EQ(body->DMC.get(), mode);
        ASSERT_TRUE(body->PC);
        ASSERT_EQ(body->FA.get(), face);
    }

    std::string BodyState() const { return animator->GetCurrentAnimatorStateInfo(0).name; }
    double SecondsUntil(const std::function<bool()>& done, double limit = 10) {
        double elapsed = 0;
        // Tests the condition before stepping, so something already true takes 0 s; on a timeout
        // the answer is at least `limit`.
        while (!done() && elapsed < limit) {
            world.Step(kFrame);
            elapsed += kFrame;
        }
        return elapsed;
    }
    bool Bool(const char* name) const { return animator->GetBool(name); }

    // Members are destroyed in reverse order: the world with its components goes first, then the
    // assets they refer to, and the log capture outlasts both.
    engine::ScopedLogCapture log;
    expression_test::FaceAssets assets;
    engine::World world;
    engine::GameObject* holder = nullptr;
    testAnimController* body = nullptr;
    engine::Animator* animator = nullptr;
    FacialAnimation* face = nullptr;
    DeafultModeController* mode = nullptr;
    engine::Transform* board = nullptr;
    engine::GameObject* magnifier = nullptr;
};

TEST_F(testAnimControllerTest, APokeShowsThePokeFlipBookThroughTheAnimationThenTheIdleFace) {
    body->StartPoke();
    // Exactly one of the two triggers may be set. This has to be read before the next step, in
    // which the state machine takes the transition and uses the trigger up.
    EXPECT_NE(Bool("isAnnoyed1"), Bool("isAnnoyed3"));
    world.Step(kFrame);
    EXPECT_TRUE(BodyState() == "Annoyed1" || BodyState() == "Annoyed3") << BodyState();
    EXPECT_TRUE(log->Contains("switch to poke"));
    // StartPoke itself writes just its random draw to the log; the "switch to poke" line and the
    // face come from the face operation that follows once the animation plays.
    EXPECT_EQ(face->ES, State::poke);
    EXPECT_EQ(assets.Face(), "poke_0");

    // Two textures, each shown for whole frames.
    EXPECT_NEAR(SecondsUntil([&] { return face->ES == State::idle; }), 0.85, 2 * kFrame);
    EXPECT_EQ(assets.Face(), "idle_0");
    SecondsUntil([&] { return BodyState() == "Idle"; });
}

TEST_F(testAnimControllerTest, AngerTintsTheFaceRedAndEndsTheEmotingWhenTheReactionEnds) {
    // StartAngry is called directly here, without the six pokes that lead to it, so the count and
    // the flag are set by hand to give the end of the reaction something to reset.
    mode->PokeAmount = 6;
    mode->_isEmoting = true;
    body->StartAngry();
    world.Step(kFrame);
    EXPECT_EQ(BodyState(), "Angry");
    EXPECT_EQ(face->ES, State::angry);
    const engine::Color red = assets.Emission();
    EXPECT_FLOAT_EQ(red.r, 8);
    EXPECT_FLOAT_EQ(red.g, 0);
    EXPECT_FLOAT_EQ(red.b, 0);
    EXPECT_FLOAT_EQ(red.a, 8);

    // The angry face lasts 1.5 s and the body's reaction 2.0 s. For the half second between them
    // the face is back to idle and cyan while the emoting flag must still be set.
    EXPECT_NEAR(SecondsUntil([&] { return face->ES == State::idle; }), 1.5, kFrame);
    EXPECT_FLOAT_EQ(assets.Emission().r, 0);
    EXPECT_FLOAT_EQ(assets.Emission().g, 8);
    EXPECT_TRUE(mode->_isEmoting);
    // The wait starts at the end of the face, so its 1.5 s are added to compare with the full 2.0
    // s counted from the request.
    EXPECT_NEAR(1.5 + SecondsUntil([&] { return !mode->_isEmoting; }), 2.0, kFrame);
    EXPECT_EQ(mode->PokeAmount, 0);
    EXPECT_EQ(BodyState(), "Idle");
}

TEST_F(testAnimControllerTest, ExcitementShowsTheHappyFaceThenReturnsToIdleAndResetsTheEmotion) {
    // Set by hand because the request goes straight to the body and not through HandleRub; the end
    // of the reaction has to clear it.
    mode->_isExcited = true;
    body->StartExcited();
    EXPECT_TRUE(log->Contains("start to get excited"));
    world.Step(kFrame);
    EXPECT_EQ(BodyState(), "Bashful");
    EXPECT_EQ(face->ES, State::happy);
    EXPECT_TRUE(log->Contains("switching to happy"));

    // One frame has already passed since the request, so it is added to the measured time.
    EXPECT_NEAR(kFrame + SecondsUntil([&] { return !mode->_isExcited; }), 2.9, kFrame);
    EXPECT_TRUE(log->Contains("resetting emotion"));
    EXPECT_TRUE(log->Contains("back to idle face"));
    EXPECT_EQ(face->ES, State::idle);
    // The flag is cleared and the idle face set in one frame, but the state machine needs another
    // to arrive in Idle. The BackIdle trigger must be used up by then, or it would cut the next
    // reaction short.
    world.Step(kFrame);
    EXPECT_EQ(BodyState(), "Idle");
    EXPECT_FALSE(Bool("BackIdle"));
}

TEST_F(testAnimControllerTest, FivePokesAnnoyTheSixthAngersAndTheEndOfAngerReArmsThePokes) {
    // Pokes 1 to 5 give an annoyed reaction with the poke face and leave the emoting flag off; the
    // sixth gives Angry and turns it on.
    for (int poke = 1; poke <= 6; ++poke) {
        mode->CheckPokeAmount();
        world.Step(kFrame);
        const bool angry = poke == 6;
        EXPECT_EQ(BodyState() == "Angry", angry) << "poke " << poke << ": " << BodyState();
        EXPECT_EQ(face->ES, angry ? State::angry : State::poke) << "poke " << poke;
        EXPECT_EQ(mode->_isEmoting, angry) << "poke " << poke;
        // 1.25 s outlasts the 0.85 s poke face, so each poke starts from idle; a request for a
        // face that still plays would be ignored. After the sixth there is no wait, because the
        // time until the anger ends is measured next.
        if (!angry) world.StepSeconds(1.25, kFrame);  // the reaction and the poke face are over
    }
    EXPECT_NEAR(kFrame + SecondsUntil([&] { return !mode->_isEmoting; }), 2.0, kFrame);
    EXPECT_EQ(mode->PokeAmount, 0);

    // With the count back at 0 this is a first poke again. If the reset were lost, it would count
    // as the seventh and not give an annoyed state.
    mode->CheckPokeAmount();
    world.Step(kFrame);
    EXPECT_TRUE(BodyState() == "Annoyed1" || BodyState() == "Annoyed3") << BodyState();
}

TEST_F(testAnimControllerTest, ARubIsIgnoredUntilTheExcitedReactionHasEnded) {
    mode->HandleRub();
    // One second into a reaction of about 2.9 s, so the second rub falls inside it and must not
    // start another; the log count stays at 1.
    world.StepSeconds(1, kFrame);
    mode->HandleRub();
    EXPECT_EQ(log->Count("start to get excited"), 1u);
    // The third rub comes after the flag is cleared and must be accepted, which brings the count
    // to 2.
    SecondsUntil([&] { return !mode->_isExcited; });
    mode->HandleRub();
    EXPECT_EQ(log->Count("start to get excited"), 2u);
}

TEST_F(testAnimControllerTest, ChatRequestsSetThePoseBoolsPropsAndFaces) {
    struct Case {
        void (testAnimController::*request)();
        const char* name;
        bool thinking, drawing, finding;
        const char* state;
        float boardScale;
        bool magnifierShown;
        State face;
    };
    // The rows run in order on the same body, so each also checks that the pose, prop and face of
    // the row before are gone. Drawing appears twice to show that the board comes out again after
    // searching has put it away.
    const Case cases[] = {
        {&testAnimController::StartThinking, "StartThinking", true, false, false, "Thinking", 0, false,
         State::thinking},
        {&testAnimController::StartDrawing, "StartDrawing", false, true, false, "Drawing", 212, false,
         State::thinking},
        {&testAnimController::StartSearching, "StartSearching", false, false, true, "Finding", 0, true,
         State::finding},
        {&testAnimController::StartDrawing, "StartDrawing", false, true, false, "Drawing", 212, false,
         State::thinking},
        {&testAnimController::BackToIdle, "BackToIdle", false, false, false, "Idle", 0, false, State::idle},
    };
    for (const Case& c : cases) {
        (body->*c.request)();
        // The bools are checked before any frame is stepped: the request sets the new one and
        // clears the others in the same call.
        EXPECT_EQ(Bool("isThinkingNow"), c.thinking) << c.name;
        EXPECT_EQ(Bool("isDrawingNow"), c.drawing) << c.name;
        EXPECT_EQ(Bool("isFinding"), c.finding) << c.name;
        // Longer than the board's 0.35 s bounce and its 0.25 s shrink, so the scales below are
        // final values and not a point in a tween.
        world.StepSeconds(0.5, kFrame);
        EXPECT_EQ(BodyState(), c.state) << c.name;
        EXPECT_FLOAT_EQ(board->localScale().x, c.boardScale) << c.name;
        EXPECT_FLOAT_EQ(board->localScale().z, c.boardScale) << c.name;
        EXPECT_EQ(body->isDrawing, c.boardScale > 0) << c.name;
        EXPECT_EQ(magnifier->activeSelf(), c.magnifierShown) << c.name;
        EXPECT_EQ(face->ES, c.face) << c.name;
    }
}

TEST_F(testAnimControllerTest, TheBoardBouncesOutOnceAndShrinksBackOnBackToIdle) {
    body->StartDrawing();
    world.StepFrames(8, kFrame);  // 0.125 s of the 0.35 s bounce
    // 0.125 of 0.35 s is about 0.357 of the way, and the eased fraction is applied to the full
    // scale of 212 because the board grows from 0.
    EXPECT_NEAR(board->localScale().y, 212 * engine::Evaluate(engine::Ease::OutBounce, 0.125f / 0.35f), 1e-3);
    world.StepSeconds(0.5, kFrame);
    EXPECT_FLOAT_EQ(board->localScale().y, 212);

    // A second request while shown starts no new tween.
    board->setLocalScale({5, 5, 5});
    body->StartDrawing();
    world.StepSeconds(0.5, kFrame);
    EXPECT_FLOAT_EQ(board->localScale().x, 5);

    body->BackToIdle();
    world.StepFrames(8, kFrame);  // 0.125 s of the 0.25 s shrink, default easing
    // The shrink starts from the current scale of 5, not from 212. Half way through, a quadratic
    // ease-out has covered 0.75 of the distance, which leaves 5 * 0.25 = 1.25.
    EXPECT_NEAR(board->localScale().y, 5 * (1 - engine::Evaluate(engine::Ease::OutQuad, 0.5f)), 1e-3);
    world.StepSeconds(0.5, kFrame);
    EXPECT_FLOAT_EQ(board->localScale().y, 0);
    EXPECT_FALSE(body->isDrawing);
}

TEST_F(testAnimControllerTest, InTheFittingRoomTheBoardKeepsItsScaleWhateverIsAsked) {
    body->_isFitting = true;
    // 1 differs from both the hidden scale 0 and the shown scale 212, so a tween in either
    // direction would be noticed.
    board->setLocalScale({1, 1, 1});
    for (const char* request : {"StartDrawing", "ShowDrawingBoard", "StartSearching", "StartDrawing",
                                "HideDrawingBoard", "BackToIdle", "StartThinking"}) {
        holder->SendMessage(request);
        // Steps past the length of both tweens after each request, so a slow change could not slip
        // by unseen.
        world.StepSeconds(0.5, kFrame);
        EXPECT_FLOAT_EQ(board->localScale().x, 1) << request;
        EXPECT_FALSE(body->isDrawing) << request;
    }

    // Shown before the flag was set: it stays shown.
    body->_isFitting = false;
    body->StartDrawing();
    world.StepSeconds(0.5, kFrame);
    // Set only after the bounce has ended with the board at 212. From here on, requests that would
    // normally hide the board must leave both its scale and isDrawing alone.
    body->_isFitting = true;
    for (const char* request : {"HideDrawingBoard", "BackToIdle", "StartThinking", "StartSearching"}) {
        holder->SendMessage(request);
        world.StepSeconds(0.5, kFrame);
        EXPECT_FLOAT_EQ(board->localScale().x, 212) << request;
        EXPECT_TRUE(body->isDrawing) << request;
    }
}

TEST_F(testAnimControllerTest, APokeFiresEitherAnnoyedTriggerAndLogsASecondDraw) {
    int annoyed1 = 0, annoyed3 = 0;
    // The choice between the two triggers is random, so it is repeated; with an even draw, the
    // chance that 64 pokes all pick the same one is 2 / 2^64.
    for (int i = 0; i < 64; ++i) {
        body->StartPoke();
        const bool one = Bool("isAnnoyed1"), three = Bool("isAnnoyed3");
        EXPECT_NE(one, three);
        annoyed1 += one;
        annoyed3 += three;
        // No frame is stepped in this loop, so nothing uses the triggers up. Left set, they would
        // pile up and the next pass could find both on.
        animator->ResetTrigger("isAnnoyed1");
        animator->ResetTrigger("isAnnoyed3");
    }
    EXPECT_GT(annoyed1, 0);
    EXPECT_GT(annoyed3, 0);
    // Each poke writes one number, 0 or 1, to the log, so the two counts together must equal the
    // number of pokes.
    EXPECT_EQ(log->Count("0") + log->Count("1"), 64u);
}

TEST_F(testAnimControllerTest, FaceOperationsAndDirectRequestsReachTheFace) {
    const std::pair<const char*, State> cases[] = {
        {"StartTalking", State::talking},          {"StartPhone", State::calling},
        {"SwitchToThinkingFace", State::thinking}, {"SwitchingToFindingFace", State::finding},
        {"SwitchToPhoneFace", State::calling},     {"SwitchFacialToPoke", State::poke},
        {"SwitchToAngyFace", State::angry},        {"SwitchToHappyFace", State::happy},
        {"SwitchFacialToIdle", State::idle},
    };
    // No two neighbouring rows expect the same state, and the first differs from the idle start,
    // so an operation that did nothing would be caught. The face is read without a step, which
    // means these operations change it directly and don't wait for an animation.
    for (const auto& [operation, state] : cases) {
        holder->SendMessage(operation);
        EXPECT_EQ(face->ES, state) << operation;
    }
}

TEST_F(testAnimControllerTest, JumpingPlaysTheJumpWithAHappyFace) {
    body->StartJumping();
    world.Step(kFrame);
    EXPECT_EQ(BodyState(), "Jump");
    // The happy face comes about 0.1 s into the jump, not with the request. The frame already
    // stepped is added, so that both this time and the 1.2 s for the whole jump count from the
    // request.
    const double happyAfter = kFrame + SecondsUntil([&] { return face->ES == State::happy; });
    EXPECT_NEAR(happyAfter, 0.1, kFrame);
    EXPECT_NEAR(happyAfter + SecondsUntil([&] { return BodyState() == "Idle"; }), 1.2, kFrame);
}

TEST_F(testAnimControllerTest, WalkingFootstepsPlayTheFootDust) {
    auto* dust = holder->transform()->Find("Dust_PS")->gameObject()->GetComponent<engine::ParticleSystem>();
    holder->SendMessage("StartWalking");
    // Still before the first footstep at 0.2 s: walking alone must not start the dust. Together
    // with the next 0.15 s this makes about 0.25 s, just past that step.
    world.StepSeconds(0.1, kFrame);
    EXPECT_EQ(BodyState(), "Walk");
    EXPECT_FALSE(dust->isPlaying());
    world.StepSeconds(0.15, kFrame);  // the first step is at 0.2 s
    EXPECT_TRUE(dust->isPlaying());
}

// Uses no fixture: the object has neither an animator nor a face, props or mode controller, so
// every operation has to cope with null references.
TEST(testAnimController, WithoutItsReferencesEveryOperationOnlyLogs) {
    engine::World world;
    engine::ScopedLogCapture log;
    engine::GameObject* go = world.CreateGameObject("BEXO_Holder");
    auto* body = go->AddComponent<testAnimController>();
    world.Step(kFrame);
    for (const char* op :
         {"StartThinking",     "StartDrawing",        "StartSearching",       "StartJumping",
          "StartPoke",         "StartExcited",        "StartAngry",           "StartTalking",
          "StartPhone",        "BackToIdle",          "ReturnBackToIdle",     "ResetEmotion",
          "EndEmoting",        "PlayFootStepAndDust", "SwitchFacialToIdle",   "SwitchFacialToPoke",
          "SwitchToAngyFace",  "SwitchToHappyFace",   "SwitchToThinkingFace", "SwitchingToFindingFace",
          "SwitchToPhoneFace", "ShowDrawingBoard",    "HideDrawingBoard",     "ShowMagnifier",
          "HideMagnifier"}) {
        // Checked first so that a name the component does not offer fails here and does not pass
        // as an operation that merely did nothing.
        ASSERT_TRUE(go->HasMethod(op)) << op;
        go->SendMessage(op);
    }
    world.Step(kFrame);
    std::vector<std::string> texts = log->Texts();
    // One line is the random number from StartPoke and seven are fixed messages, so an added
    // warning or a lost message changes the count.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_TRUE(texts[0] == "0" || texts[0] == "1") << texts[0];
    // The random draw is taken off the front, and what remains can be compared as an exact
    // sequence in the order the operations were sent.
    texts.erase(texts.begin());
    EXPECT_EQ(texts, (std::vector<std::string>{"start to get excited", "back to idle face",
                                               "resetting emotion", "resetting emotion", "back to idle face",
                                               "switch to poke", "switching to happy"}));
    // Without a board, StartDrawing and ShowDrawingBoard must not leave the body believing that
    // one is shown.
    EXPECT_FALSE(body->isDrawing);
}

}  // namespace

// The companion's body controller as the content ships it: its reactions and poses, and the callbacks its
// animation events make on the body animation controller's object.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {
namespace {

// Shared by the component and the tests and kept for the whole program run, so SetUp empties it.
// The unnamed namespace keeps it separate from lists of the same name elsewhere.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Stands in for the body animation controller: notes every animation-event operation with the state and the
// seconds into it, and returns to idle the way that controller does.
class BodyCallbacks : public Component {
    ENGINE_COMPONENT(BodyCallbacks, Component)
public:
    // The controller's events are matched to methods by these names. A call that a test does not
    // expect is recorded as well and makes the exact list comparisons fail.
    static void Describe(TypeBuilder<BodyCallbacks>& t) {
        t.Method("ReturnBackToIdle", &BodyCallbacks::ReturnBackToIdle)
            .Method("ResetEmotion", &BodyCallbacks::ResetEmotion)
            .Method("EndEmoting", &BodyCallbacks::EndEmoting)
            .Method("PlayFootStepAndDust", &BodyCallbacks::PlayFootStepAndDust)
            .Method("SwitchFacialToIdle", &BodyCallbacks::SwitchFacialToIdle)
            .Method("SwitchFacialToPoke", &BodyCallbacks::SwitchFacialToPoke)
            .Method("SwitchToAngyFace", &BodyCallbacks::SwitchToAngyFace)
            .Method("SwitchToHappyFace", &BodyCallbacks::SwitchToHappyFace)
            .Method("SwitchToThinkingFace", &BodyCallbacks::SwitchToThinkingFace)
            .Method("SwitchingToFindingFace", &BodyCallbacks::SwitchingToFindingFace)
            .Method("SwitchToPhoneFace", &BodyCallbacks::SwitchToPhoneFace)
            .Method("ShowDrawingBoard", &BodyCallbacks::ShowDrawingBoard)
            .Method("HideDrawingBoard", &BodyCallbacks::HideDrawingBoard)
            .Method("ShowMagnifier", &BodyCallbacks::ShowMagnifier)
            .Method("HideMagnifier", &BodyCallbacks::HideMagnifier);
    }
    // The trigger is set from within an event, so the transition it asks for happens in the next
    // frame and not in this one. That is where the extra frame in the Bashful timing comes from.
    void ReturnBackToIdle() {
        Note("ReturnBackToIdle");
        GetComponent<Animator>()->SetTrigger("BackIdle");
    }
    void ResetEmotion() { Note("ResetEmotion"); }
    void EndEmoting() { Note("EndEmoting"); }
    void PlayFootStepAndDust() { Note("PlayFootStepAndDust"); }
    void SwitchFacialToIdle() { Note("SwitchFacialToIdle"); }
    void SwitchFacialToPoke() { Note("SwitchFacialToPoke"); }
    void SwitchToAngyFace() { Note("SwitchToAngyFace"); }
    void SwitchToHappyFace() { Note("SwitchToHappyFace"); }
    void SwitchToThinkingFace() { Note("SwitchToThinkingFace"); }
    void SwitchingToFindingFace() { Note("SwitchingToFindingFace"); }
    void SwitchToPhoneFace() { Note("SwitchToPhoneFace"); }
    void ShowDrawingBoard() { Note("ShowDrawingBoard"); }
    void HideDrawingBoard() { Note("HideDrawingBoard"); }
    void ShowMagnifier() { Note("ShowMagnifier"); }
    void HideMagnifier() { Note("HideMagnifier"); }

private:
    void Note(const std::string& what) {
        const AnimatorStateInfo info = GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0);
        // For a looping state the whole passes are cut off, so a Walk event at normalised time
        // 1.25 is noted at 0.25 of the loop. Other states keep the full value; otherwise an event
        // at the very end, at 1, would read as 0 seconds.
        const double pass =
            info.loop ? info.normalizedTime - static_cast<int>(info.normalizedTime) : info.normalizedTime;
        char seconds[32];
        // Two decimals hide the rounding error of the float times, so the entries can be compared
        // as plain text.
        std::snprintf(seconds, sizeof seconds, "%.2f", pass * info.length);
        Calls().push_back(what + "@" + info.name + ":" + seconds);
    }
};
ENGINE_REGISTER_COMPONENT(BodyCallbacks)

using Strings = std::vector<std::string>;

constexpr double kFrame = 1.0 / 32;  // exact in binary: times add up without drift

class CompanionAnimator : public ::testing::Test {
protected:
    void SetUp() override {
        Calls().clear();
        // The path is built from the source directory at compile time, so the test does not depend
        // on the directory it is started from.
        std::ifstream in(COMPANION_SOURCE_DIR "/tests/engine/anim/fixtures/companion_animator.json",
                         std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string error;
        asset = LoadAnimatorControllerAsset(bytes.str(), "anim/companion_animator.json", error);
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // for a missing animator themselves.
        ASSERT_TRUE(asset) << error;
        // Has to hold before the static_cast below, which does no check of its own at run time.
        ASSERT_EQ(asset->assetType(), AnimatorController::kAssetType);

        GameObject* holder = world.CreateGameObject("BEXO_Holder");
        animator = holder->AddComponent<Animator>();
        animator->controller = static_cast<AnimatorController*>(asset.get());
        holder->AddComponent<BodyCallbacks>();
        // Runs one frame in advance, so each test begins with the animator already evaluated once
        // in its default state.
        world.Step(kFrame);
    }
    std::string State() const { return animator->GetCurrentAnimatorStateInfo(0).name; }
    // Steps frames until the body is back in Idle (at most `limit` seconds); answers the seconds it took.
    double UntilIdle(double limit = 6) {
        double elapsed = 0;
        // The limit ends the loop when a state never leads back to Idle. The result is then about
        // `limit`, and the caller's time comparison reports it. Already being in Idle gives 0.
        while (State() != "Idle" && elapsed < limit) {
            world.Step(kFrame);
            elapsed += kFrame;
        }
        return elapsed;
    }

    // Declared before `world` so that it is destroyed after it: the animator in the world refers
    // to this controller.
    std::unique_ptr<Asset> asset;
    World world;
    Animator* animator = nullptr;
};

TEST_F(CompanionAnimator, StartsInIdleWithEveryParameterOff) {
    EXPECT_EQ(State(), "Idle");
    EXPECT_EQ(asset->name(), "BEXO_Body");
    for (const char* name : {"isThinkingNow", "isDrawingNow", "isFinding", "isJump", "isAnnoyed1",
                             "isAnnoyed3", "isBashful", "isAngry", "BackIdle", "isWalking"}) {
        EXPECT_FALSE(animator->GetBool(name)) << name;
    }
    // 200 frames are 6.25 s, in which Idle must neither drift into another state nor fire an
    // event.
    world.StepFrames(200, kFrame);
    EXPECT_EQ(State(), "Idle");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CompanionAnimator, EachReactionPlaysItsStateCallsItsOperationsAndReturnsToIdle) {
    struct Case {
        const char* trigger;
        const char* state;
        double backAfter;  // seconds, within a frame
        Strings calls;
    };
    const Case cases[] = {
        {"isAnnoyed1", "Annoyed1", 1.0, {"SwitchFacialToPoke@Annoyed1:0.00"}},
        {"isAnnoyed3", "Annoyed3", 1.2, {"SwitchFacialToPoke@Annoyed3:0.00"}},
        {"isJump", "Jump", 1.2, {"SwitchToHappyFace@Jump:0.10"}},
        // The angry reaction ends the emoting at its last moment.
        {"isAngry", "Angry", 2.0, {"SwitchToAngyFace@Angry:0.00", "EndEmoting@Angry:2.00"}},
        // The rub reaction asks for idle itself, one frame before its end would.
        {"isBashful",
         "Bashful",
         2.9 + kFrame,
         {"SwitchToHappyFace@Bashful:0.00", "ReturnBackToIdle@Bashful:2.90"}},
    };
    // The rows share one animator, so each one also depends on the row before having returned to
    // Idle with no trigger left over.
    for (const Case& c : cases) {
        Calls().clear();
        animator->SetTrigger(c.trigger);
        world.Step(kFrame);
        EXPECT_EQ(State(), c.state) << c.trigger;
        EXPECT_FALSE(animator->GetBool(c.trigger)) << c.trigger;
        // The added frame is the one already stepped above, in which the trigger was taken and the
        // reaction began.
        const double back = kFrame + UntilIdle();
        // Returns happen on whole frames only: a reaction of 1.2 s lasts 38.4 frames, so Idle is
        // seen after 39 of them, at 1.21875 s. One frame of tolerance covers that.
        EXPECT_NEAR(back, c.backAfter, kFrame) << c.trigger;
        EXPECT_EQ(Calls(), c.calls) << c.trigger;
        // The trigger set by ReturnBackToIdle must be used up by the way back; left set, it could
        // act on a later state.
        EXPECT_FALSE(animator->GetBool("BackIdle")) << c.trigger;
    }
}

TEST_F(CompanionAnimator, EndEmotingComesExactlyWhenTheAngryReactionEnds) {
    animator->SetTrigger("isAngry");
    world.StepFrames(63, kFrame);  // 1.96875 s into the reaction
    EXPECT_EQ(Calls(), (Strings{"SwitchToAngyFace@Angry:0.00"}));
    // The 64th frame ends exactly at 2 s. The event fires and the state is left in this one frame,
    // and the event still names Angry because it is called before the change to Idle.
    world.Step(kFrame);
    EXPECT_EQ(Calls(), (Strings{"SwitchToAngyFace@Angry:0.00", "EndEmoting@Angry:2.00"}));
    EXPECT_EQ(State(), "Idle");
}

TEST_F(CompanionAnimator, WalkingStepsTwicePerLoopUntilItStops) {
    animator->SetBool("isWalking", true);
    world.StepFrames(48, kFrame);  // 1.5 s: footsteps at 0.2, 0.6, 1.0 and 1.4
    EXPECT_EQ(State(), "Walk");
    // The loop lasts 0.8 s, so the footsteps at 1.0 and 1.4 s belong to the second pass and are
    // noted as 0.20 and 0.60 again.
    EXPECT_EQ(Calls(), (Strings{"PlayFootStepAndDust@Walk:0.20", "PlayFootStepAndDust@Walk:0.60",
                                "PlayFootStepAndDust@Walk:0.20", "PlayFootStepAndDust@Walk:0.60"}));
    animator->SetBool("isWalking", false);
    // Walk is 0.7 s into its pass here, so reaching Idle in one frame shows that the stop does not
    // wait for the loop to end.
    world.Step(kFrame);
    EXPECT_EQ(State(), "Idle");
}

TEST_F(CompanionAnimator, ChatPosesFollowTheBoolsAndBackIdleEndsThem) {
    // Sets all three bools together, so the old pose is switched off in the same frame as the new
    // one is switched on.
    auto poses = [&](bool thinking, bool drawing, bool finding) {
        animator->SetBool("isThinkingNow", thinking);
        animator->SetBool("isDrawingNow", drawing);
        animator->SetBool("isFinding", finding);
    };
    struct Case {
        bool thinking, drawing, finding;
        const char* state;
        Strings calls;
    };
    // In the order the chat commands may come: thinking, drawing, searching, thinking again.
    const Case cases[] = {
        {true,
         false,
         false,
         "Thinking",
         {"HideDrawingBoard@Thinking:0.00", "HideMagnifier@Thinking:0.00",
          "SwitchToThinkingFace@Thinking:0.00"}},
        {false,
         true,
         false,
         "Drawing",
         {"HideMagnifier@Drawing:0.00", "ShowDrawingBoard@Drawing:0.00",
          "SwitchToThinkingFace@Drawing:0.00"}},
        {false,
         false,
         true,
         "Finding",
         {"HideDrawingBoard@Finding:0.00", "ShowMagnifier@Finding:0.00",
          "SwitchingToFindingFace@Finding:0.00"}},
        {true,
         false,
         false,
         "Thinking",
         {"HideDrawingBoard@Thinking:0.00", "HideMagnifier@Thinking:0.00",
          "SwitchToThinkingFace@Thinking:0.00"}},
    };
    // Each pose, on entering, hides the props that do not belong to it: Drawing hides the
    // magnifier, Finding the drawing board, Thinking both. So the order in which poses follow each
    // other does not matter for what is shown.
    for (const Case& c : cases) {
        Calls().clear();
        poses(c.thinking, c.drawing, c.finding);
        world.Step(kFrame);
        EXPECT_EQ(State(), c.state);
        world.StepFrames(31, kFrame);  // a second in the pose: nothing more until its next pass
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Calls(), c.calls) << c.state;
    }

    // What the chat's "idle" command does: the trigger, then every pose off.
    animator->SetTrigger("BackIdle");
    poses(false, false, false);
    world.Step(kFrame);
    EXPECT_EQ(State(), "Idle");
    // The trigger has to be consumed by this change; one left waiting would end the next pose as
    // soon as it began.
    EXPECT_FALSE(animator->GetBool("BackIdle"));
}

TEST_F(CompanionAnimator, APokeDuringAPoseReturnsToThePoseAfterwards) {
    // This bool stays set throughout the poke, and it is what leads from Idle back into the pose.
    animator->SetBool("isThinkingNow", true);
    world.Step(kFrame);
    animator->SetTrigger("isAnnoyed1");
    world.Step(kFrame);
    EXPECT_EQ(State(), "Annoyed1");
    // With the frame above that makes 33: the reaction takes 1 s, which is 32 frames, and the last
    // one goes from Idle to Thinking.
    world.StepFrames(32, kFrame);  // through the reaction and back through Idle
    EXPECT_EQ(State(), "Thinking");
}

}  // namespace
}  // namespace engine

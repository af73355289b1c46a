/*
 * Runs animators on small JSON controllers and compares the state, normalised time and event calls
 * after each step with exact expected values. The fixture builds an object with an animator and an
 * event receiver; the receiver writes to one shared list, which the tests read back as strings.
 * Time advances either through the world, which runs whole frames, or through a direct evaluation
 * of one animator. Since the list is shared, it has to be emptied before each test and wherever a
 * test wants to see only the calls of a later part.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/TextFormat.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/log/Log.h"

namespace engine {
namespace {

// A single list for the whole test program, so that components can write to it without knowing the
// fixture. It outlives each test, which is why SetUp clears it.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Receives animation events; each call is noted with the state and normalised time it came at.
class AnimEventLog : public Component {
    ENGINE_COMPONENT(AnimEventLog, Component)
public:
    // Events find their receiver method by these names, so the "function" texts in the JSON must
    // match them exactly. The parameter type decides which argument of the event arrives:
    // stringParameter for Say, intParameter for Count, floatParameter for Weigh.
    static void Describe(TypeBuilder<AnimEventLog>& t) {
        t.Method("Mark", &AnimEventLog::Mark)
            .Method("Say", &AnimEventLog::Say)
            .Method("Count", &AnimEventLog::Count)
            .Method("Weigh", &AnimEventLog::Weigh)
            .Method("Jump", &AnimEventLog::Jump)
            .Method("PlayJump", &AnimEventLog::PlayJump)
            .Method("Vanish", &AnimEventLog::Vanish);
    }
    void Mark() { Note("Mark"); }
    void Say(std::string text) { Note("Say:" + text); }
    void Count(int n) { Note("Count:" + std::to_string(n)); }
    void Weigh(float f) { Note("Weigh:" + FormatFloat(f)); }
    // Sets the trigger while the animator is still in the middle of its evaluation, which is the
    // case the callback test needs.
    void Jump() {
        Note("Jump");
        GetComponent<Animator>()->SetTrigger("go");
    }
    // The note has to come before Play: Play changes the current state at once, so a later note
    // would name Jump instead of the state whose event fired.
    void PlayJump() {
        Note("PlayJump");
        GetComponent<Animator>()->Play("Jump");
    }
    // The note has to come first. Destroying the object also destroys this component, so after
    // that call the method must not touch a member or the animator again.
    void Vanish() {
        Note("Vanish");
        world().DestroyImmediate(gameObject());
    }

private:
    // Reads layer 0 only. During a callback the animator reports the event's own time and not the
    // end of the step, so an event at 0.5 is noted as 0.5 even when the step runs on to 1.
    void Note(const std::string& what) {
        const AnimatorStateInfo info = GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0);
        Calls().push_back(what + "@" + info.name + ":" + FormatFloat(info.normalizedTime));
    }
};
ENGINE_REGISTER_COMPONENT(AnimEventLog)

using Strings = std::vector<std::string>;

// Idle and Walk loop on a bool; the trigger "go" jumps from anywhere but Jump itself, and Jump goes back to
// Idle at its end.
const char* kBasic = R"({
    "parameters": [{"name": "walk", "type": "bool"}, {"name": "go", "type": "trigger"},
                   {"name": "f", "type": "float", "default": 0.5}, {"name": "n", "type": "int",
                       "default": 2}],
    "layers": [{"states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Walk", "length": 1,
        "loop": true},
                           {"name": "Jump", "length": 0.5}],
        "transitions": [
            {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "walk", "mode": "if"}]},
            {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "walk", "mode": "ifNot"}]},
            {"from": "Any State", "to": "Jump", "conditions": [{"parameter": "go", "mode": "if"}],
             "canTransitionToSelf": false},
            {"from": "Jump", "to": "Idle", "hasExitTime": true, "exitTime": 1}]}]})";

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override { Calls().clear(); }

    // The returned pointer stays owned by `controllers`. A parse failure is reported but does not
    // stop the test, and the result is then null. Growth of the vector moves only the unique_ptrs,
    // so pointers handed out earlier stay valid.
    AnimatorController* Load(const std::string& json) {
        std::string error;
        controllers.push_back(AnimatorController::Parse(json, "test", error));
        EXPECT_TRUE(controllers.back()) << error;
        return controllers.back().get();
    }
    // An object "Body" with an animator playing `json` and an event log.
    Animator* Make(const std::string& json) {
        // The animator is added first and gets its controller afterwards, so it must pick up a
        // controller that arrives late. Tests read parameters and states straight after this call,
        // without a step in between.
        AnimatorController* c = Load(json);
        GameObject* go = world.CreateGameObject("Body");
        auto* a = go->AddComponent<Animator>();
        a->controller = c;
        go->AddComponent<AnimEventLog>();
        return a;
    }
    // Gives layer 0 as "name:time", for example "Walk:0.25". An animator without a usable
    // controller has an empty name and time 0, which reads ":0".
    static std::string State(const Animator* a) {
        const AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
        return info.name + ":" + FormatFloat(info.normalizedTime);
    }

    // Declared before `world` on purpose: members are destroyed in reverse order, so the world and
    // its animators go first, while the controllers they refer to still exist.
    std::vector<std::unique_ptr<AnimatorController>> controllers;
    World world;
};

TEST_F(AnimatorTest, ParametersStartAtTheirDefaultsAndRefuseUnknownNamesAndOtherTypes) {
    Animator* a = Make(kBasic);
    // No frame has run yet, so the defaults must be readable at once. "walk" and "go" give no
    // default in the JSON and start as false.
    EXPECT_FALSE(a->GetBool("walk"));
    EXPECT_FALSE(a->GetBool("go"));
    EXPECT_FLOAT_EQ(a->GetFloat("f"), 0.5f);
    EXPECT_EQ(a->GetInteger("n"), 2);

    a->SetBool("walk", true);
    a->SetTrigger("go");
    a->SetFloat("f", -1.25f);
    a->SetInteger("n", 7);
    EXPECT_TRUE(a->GetBool("walk"));
    EXPECT_TRUE(a->GetBool("go"));
    EXPECT_FLOAT_EQ(a->GetFloat("f"), -1.25f);
    EXPECT_EQ(a->GetInteger("n"), 7);
    a->ResetTrigger("go");
    EXPECT_FALSE(a->GetBool("go"));

    // Four calls below must warn: the unknown "run", the trigger set as a bool, the float set as
    // an integer, and the bool "walk" read as a float. Reading "go" with GetBool is allowed and
    // adds no warning.
    ScopedLogCapture log;
    a->SetBool("run", true);
    a->SetBool("go", true);  // a trigger is set with SetTrigger only
    a->SetInteger("f", 3);
    EXPECT_FLOAT_EQ(a->GetFloat("walk"), 0.0f);
    EXPECT_FALSE(a->GetBool("go"));
    EXPECT_FLOAT_EQ(a->GetFloat("f"), -1.25f);
    EXPECT_TRUE(log->Contains("Animator on \"Body\": no parameter \"run\""));
    EXPECT_TRUE(log->Contains("Animator on \"Body\": parameter \"go\" is of type trigger, not bool"));
    EXPECT_TRUE(log->Contains("Animator on \"Body\": parameter \"f\" is of type float, not int"));
    EXPECT_EQ(log->CountLevel(LogLevel::Warning), 4u);

    // The controller released: nothing is left to read or play, and frames go on.
    controllers.clear();
    // The animator's reference now has no controller behind it. Reads give the zero value of their
    // type and not the last one set: "n" was 7 and reads 0.
    EXPECT_FALSE(a->GetBool("walk"));
    EXPECT_EQ(a->GetInteger("n"), 0);
    EXPECT_EQ(a->layerCount(), 0);
    world.StepFrames(2);
    EXPECT_EQ(State(a), ":0");
}

TEST_F(AnimatorTest, BoolSwitchesStatesBothWaysInTheFrameItIsSet) {
    Animator* a = Make(kBasic);
    world.Step(0.25);
    EXPECT_EQ(State(a), "Idle:0.25");
    a->SetBool("walk", true);
    world.Step(0.25);
    EXPECT_EQ(State(a), "Walk:0.25");  // the switch comes first: the new state gets the whole step
    world.Step(0.25);
    EXPECT_EQ(State(a), "Walk:0.5");
    a->SetBool("walk", false);
    world.Step(0.25);
    // Idle was left at 0.25 and shows 0.25 again because entering a state starts it at 0 and this
    // step adds 0.25. Had it resumed, it would read 0.5.
    EXPECT_EQ(State(a), "Idle:0.25");
}

TEST_F(AnimatorTest, TriggerStaysSetUntilATransitionUsesItAndIsThenConsumed) {
    Animator* a = Make(kBasic);
    a->SetTrigger("go");
    world.Step(0.1);
    // Normalised time is seconds divided by the state's length: 0.1 s in the 0.5 s long Jump gives
    // 0.2.
    EXPECT_EQ(State(a), "Jump:0.2");
    EXPECT_FALSE(a->GetBool("go"));

    // Jump may not restart itself: the trigger waits, and Jump plays on to its end, the rest of the step
    // going to Idle.
    a->SetTrigger("go");
    world.Step(0.1);
    EXPECT_EQ(State(a), "Jump:0.4");
    EXPECT_TRUE(a->GetBool("go"));
    // Jump stands at 0.4, which is 0.2 s in, so 0.3 s of this step finish it and the remaining 0.1
    // s go to Idle. The waiting trigger is not used in the rest of this step; only the next step
    // takes it.
    world.Step(0.4);
    EXPECT_EQ(State(a).substr(0, 7), "Idle:0.");
    // Checked with a tolerance because steps of 0.1 and 0.4 are not exact in binary, so the
    // printed text could differ in its last digits.
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.1f, 1e-5f);

    world.Step(0.1);
    EXPECT_EQ(State(a), "Jump:0.2");
    EXPECT_FALSE(a->GetBool("go"));
    world.StepFrames(10, 0.1);
    EXPECT_EQ(State(a).substr(0, 5), "Idle:");  // consumed: no second jump
}

TEST_F(AnimatorTest, AnyStateTransitionLeavesEveryStateAndMayRestartItsDestination) {
    // "canTransitionToSelf" is left out here, unlike in kBasic, so the transition may also lead
    // from Hit to Hit. The states give no length and play as if it were 1.
    Animator* a = Make(R"({"parameters": [{"name": "hit", "type": "trigger"}],
        "layers": [{"states": [{"name": "A", "loop": true}, {"name": "B", "loop": true},
                               {"name": "Hit", "events": [{"time": 0, "function": "Mark"}]}],
            "transitions": [{"from": "Any State", "to": "Hit", "conditions": [{"parameter": "hit",
                "mode": "if"}]}]}]})");
    world.Step(0.25);
    a->SetTrigger("hit");
    world.Step(0.25);
    EXPECT_EQ(State(a), "Hit:0.25");
    // Moves to a second state that is not the default one, so the next trigger shows that the
    // transition also leaves B and not only A.
    a->Play("B");
    world.Step(0.25);
    a->SetTrigger("hit");
    world.Step(0.25);
    EXPECT_EQ(State(a), "Hit:0.25");
    a->SetTrigger("hit");  // from Hit itself: restarts it
    world.Step(0.25);
    EXPECT_EQ(State(a), "Hit:0.25");
    // Hit would read 0.5 had the last trigger not restarted it. The third "Mark", at time 0, shows
    // that a restart counts as entering and fires the entry event again.
    EXPECT_EQ(Calls(), (Strings{"Mark@Hit:0", "Mark@Hit:0", "Mark@Hit:0"}));
}

TEST_F(AnimatorTest, NumberConditionsCompareWithTheirThresholds) {
    struct Case {
        const char* parameter;
        const char* mode;
        float threshold;
        float value;
        bool taken;
    };
    // The rows with value equal to threshold show that "greater" and "less" are strict: 0.5
    // against 0.5 takes neither of them.
    const Case cases[] = {
        {"f", "greater", 0.5f, 0.6f, true}, {"f", "greater", 0.5f, 0.5f, false},
        {"f", "less", 0.5f, 0.4f, true},    {"f", "less", 0.5f, 0.5f, false},
        {"n", "greater", 2, 3, true},       {"n", "less", 2, 2, false},
        {"n", "equals", 3, 3, true},        {"n", "equals", 3, 4, false},
        {"n", "notEqual", 3, 4, true},      {"n", "notEqual", 3, 3, false},
    };
    for (const Case& c : cases) {
        const std::string condition = std::string(R"({"parameter": ")") + c.parameter + R"(", "mode": ")" +
                                      c.mode + R"(", "threshold": )" + FormatFloat(c.threshold) + "}";
        Animator* a = Make(R"({"parameters": [{"name": "f", "type": "float"}, {"name": "n", "type": "int"}],
            "layers": [{"states": [{"name": "Idle", "loop": true}, {"name": "Target", "loop": true}],
                "transitions": [{"from": "Idle", "to": "Target", "conditions": [)" +
                           condition + "]}]}]}");
        // The setter has to fit the declared type; SetInteger on "f" would be refused with a
        // warning and leave the value as it was.
        if (c.parameter[0] == 'f') {
            a->SetFloat("f", c.value);
        } else {
            a->SetInteger("n", static_cast<int>(c.value));
        }
        // Evaluates just this animator, without a world frame, so the animators left over from
        // earlier rows do not advance.
        a->Evaluate(0.1f);
        EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).IsName("Target"), c.taken)
            << c.parameter << " " << c.mode << " " << c.threshold << " with " << c.value;
    }
}

TEST_F(AnimatorTest, ExitTimeTransitionsLeaveWhereTheStepPassesTheirExitPoint) {
    struct Step {
        bool walk;
        double seconds;
    };
    struct Case {
        const char* what;
        const char* defaultState;
        // The inside of a transition object without its outer braces. The loop adds those, which
        // lets the last row close the first transition and open a second one within a single text.
        const char* transition;
        std::vector<Step> steps;
        const char* expected;
    };
    // Loop and Next last 1 s, Once 2 s. With an exit time of 0.5, Loop can leave at 0.5, 1.5 and
    // so on: from 1.25 a step of 0.5 passes 1.5, leaving 0.25 for Next. An exit time of 1.5 is a
    // single point, so conditions that come true at 2 are too late. In the last row, 3.25 s minus
    // 2 s of Once and 1 s of Next leaves 0.25 in Loop.
    const Case cases[] = {
        {"below 1: at every pass once the conditions hold",
         "Loop",
         R"("from": "Loop", "to": "Next", "hasExitTime": true, "exitTime": 0.5,
            "conditions": [{"parameter": "walk", "mode": "if"}])",
         {{false, 0.75}, {true, 0.5}},
         "Loop:1.25"},
        {"below 1: the next pass's exit point, the rest of the step in the destination",
         "Loop",
         R"("from": "Loop", "to": "Next", "hasExitTime": true, "exitTime": 0.5,
            "conditions": [{"parameter": "walk", "mode": "if"}])",
         {{false, 0.75}, {true, 0.5}, {true, 0.5}},
         "Next:0.25"},
        {"from 1 on: only once",
         "Loop",
         R"("from": "Loop", "to": "Next", "hasExitTime": true, "exitTime": 1.5,
            "conditions": [{"parameter": "walk", "mode": "if"}])",
         {{false, 2.0}, {true, 1.0}},
         "Loop:3"},
        {"from 1 on: at the point",
         "Loop",
         R"("from": "Loop", "to": "Next", "hasExitTime": true, "exitTime": 1.5)",
         {{false, 1.25}, {false, 0.5}},
         "Next:0.25"},
        {"a one-shot state at its end",
         "Once",
         R"("from": "Once", "to": "Next", "hasExitTime": true, "exitTime": 1)",
         {{false, 2.5}},
         "Next:0.5"},
        {"into the destination's offset",
         "Once",
         R"("from": "Once", "to": "Next", "hasExitTime": true, "exitTime": 1, "offset": 0.25)",
         {{false, 2.5}},
         "Next:0.75"},
        {"from Any State: against the current state's time",
         "Loop",
         R"("from": "Any State", "to": "Next", "hasExitTime": true, "exitTime": 0.5)",
         {{false, 0.75}},
         "Next:0.25"},
        {"one step through several exits",
         "Once",
         R"("from": "Once", "to": "Next", "hasExitTime": true, "exitTime": 1},
            {"from": "Next", "to": "Loop", "hasExitTime": true, "exitTime": 1)",
         {{false, 3.25}},
         "Loop:0.25"},
    };
    for (const Case& c : cases) {
        Animator* a = Make(std::string(R"({"parameters": [{"name": "walk", "type": "bool"}],
            "layers": [{"defaultState": ")") +
                           c.defaultState +
                           R"(", "states": [{"name": "Loop", "loop": true}, {"name": "Once", "length": 2},
                                  {"name": "Next", "length": 1}],
                "transitions": [{)" +
                           c.transition + "}]}]}");
        for (const Step& s : c.steps) {
            // Set before the evaluation, since each step's conditions are judged with the values
            // it starts with. Rows without conditions carry false, which has no effect on them.
            a->SetBool("walk", s.walk);
            a->Evaluate(static_cast<float>(s.seconds));
        }
        EXPECT_EQ(State(a), c.expected) << c.what;
    }
}

TEST_F(AnimatorTest, EventsFireAtTheirTimesWithTheirArgumentsAndANonLoopingStateFiresThemOnce) {
    // The events are deliberately not listed in time order, yet they must fire in it.
    // "NobodyListens" has no method on the object; the event is passed over and the later ones
    // still fire.
    Animator* a = Make(R"({"layers": [{"states": [{"name": "Idle", "length": 1, "events": [
        {"time": 1, "function": "Weigh", "floatParameter": 2.5}, {"time": 0.5, "function": "Count",
            "intParameter": 7},
        {"time": 0.75, "function": "NobodyListens"}, {"time": 0.25, "function": "Say",
            "stringParameter": "hi"},
        {"time": 0, "function": "Mark"}]}]}]})");
    world.Step(0.125);
    EXPECT_EQ(Calls(), (Strings{"Mark@Idle:0"}));  // on entering, at the first evaluation
    // This step ends exactly at 0.25 and already fires the event there: an event on the end point
    // belongs to the step that reaches it.
    world.Step(0.125);
    EXPECT_EQ(Calls(), (Strings{"Mark@Idle:0", "Say:hi@Idle:0.25"}));
    // Six steps lead from 0.25 to exactly 1, so the event at the very end of a state that does not
    // loop is reached too.
    world.StepFrames(6, 0.125);
    EXPECT_EQ(Calls(), (Strings{"Mark@Idle:0", "Say:hi@Idle:0.25", "Count:7@Idle:0.5", "Weigh:2.5@Idle:1"}));
    world.StepFrames(4, 0.125);
    EXPECT_EQ(Calls().size(), 4u);
    EXPECT_EQ(State(a), "Idle:1.5");  // holding at the end, its time still grows
}

TEST_F(AnimatorTest, LoopingStateFiresEveryPassOfOneBigStepInTimeOrder) {
    Animator* a = Make(R"({"layers": [{"states": [{"name": "Spin", "length": 0.5, "loop": true, "events": [
        {"time": 0.25, "function": "Say", "stringParameter": "half"}, {"time": 0,
            "function": "Mark"}]}]}]})");
    // 1.25 s in a state of 0.5 s are 2.5 passes. Events repeat at each whole and half number, and
    // normalised time keeps counting passes instead of wrapping to 0.
    world.Step(1.25);
    EXPECT_EQ(Calls(), (Strings{"Mark@Spin:0", "Say:half@Spin:0.5", "Mark@Spin:1", "Say:half@Spin:1.5",
                                "Mark@Spin:2", "Say:half@Spin:2.5"}));
    EXPECT_EQ(State(a), "Spin:2.5");
    // 0.125 s add 0.25, from 2.5 to 2.75. The next event would be at 3, so the list has to stay at
    // six.
    world.Step(0.125);
    EXPECT_EQ(Calls().size(), 6u);  // the point reached last step does not fire again
}

TEST_F(AnimatorTest, EventAtTheEntryTimeFiresOnEnteringByTransitionAndByPlay) {
    Animator* a = Make(R"({"parameters": [{"name": "go", "type": "trigger"}],
        "layers": [{"states": [{"name": "Idle", "loop": true},
                               {"name": "Jump", "events": [{"time": 0, "function": "Mark"},
                                                           {"time": 0.5, "function": "Say",
                                                               "stringParameter": "mid"}]}],
            "transitions": [{"from": "Any State", "to": "Jump", "conditions": [{"parameter": "go",
                "mode": "if"}]}]}]})");
    world.Step(0.25);
    a->SetTrigger("go");
    world.Step(0.25);
    EXPECT_EQ(Calls(), (Strings{"Mark@Jump:0"}));
    // Playing the state that is already current restarts it, so the event at 0 is due again at the
    // next step.
    a->Play("Jump");
    world.Step(0.125);
    // Entering at 0.5 fires the event lying exactly there, but not the one at 0, which the new
    // start skips. The state info shows the new time before any evaluation.
    a->Play("Jump", 0, 0.5f);
    EXPECT_EQ(State(a), "Jump:0.5");
    world.Step(0.125);
    EXPECT_EQ(Calls(), (Strings{"Mark@Jump:0", "Mark@Jump:0", "Say:mid@Jump:0.5"}));
}

TEST_F(AnimatorTest, PlaySwitchesByNameOnTheLayerThatHasTheState) {
    Animator* a =
        Make(R"({"layers": [{"states": [{"name": "Idle", "loop": true}, {"name": "Walk", "loop": true}]},
                                      {"name": "Face", "states": [{"name": "Calm", "loop": true},
                                          {"name": "Wave"}]}]})");
    world.Step(0.25);
    a->Play("Walk");
    EXPECT_EQ(State(a), "Walk:0");
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
    // No layer is given, so the state is looked up across the layers and found on layer 1. The
    // state info names the destination at once, whatever the fade time.
    a->CrossFade("Wave", 0.25f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("Wave"));
    EXPECT_EQ(a->layerCount(), 2);

    ScopedLogCapture log;
    // Three failing calls: an unknown state, a state that exists but not on the layer asked for,
    // and a layer past the last one. Each warns and leaves both layers as they were.
    a->Play("Run");
    a->Play("Wave", 0);
    a->Play("Walk", 2);
    EXPECT_EQ(State(a), "Walk:0");
    EXPECT_TRUE(log->Contains("Animator on \"Body\": no state \"Run\""));
    EXPECT_TRUE(log->Contains("Animator on \"Body\": no state \"Wave\""));
    EXPECT_TRUE(log->Contains("Animator on \"Body\": no layer 2"));
    world.Step(0.25);
    EXPECT_EQ(State(a), "Walk:0.25");
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("Wave"));
    EXPECT_FALSE(a->GetCurrentAnimatorStateInfo(2).IsName("Wave"));
}

TEST_F(AnimatorTest, WhatAnEventCallbackChangesActsAtTheNextEvaluation) {
    const std::string json = R"({"parameters": [{"name": "go", "type": "trigger"}],
        "layers": [{"states": [{"name": "Idle", "loop": true, "events": [{"time": 0.5, "function": "CALL"},
                                                                         {"time": 0.75, "function": "Mark"}]},
                               {"name": "Jump", "events": [{"time": 0, "function": "Mark"}]}],
            "transitions": [{"from": "Any State", "to": "Jump", "conditions": [{"parameter": "go",
                "mode": "if"}],
                             "canTransitionToSelf": false}]}]})";
    // Builds an animator whose Idle event at 0.5 calls the given method. It works on a copy of the
    // text, so the placeholder is still there for the next use.
    auto with = [&](const char* call) {
        std::string text = json;
        text.replace(text.find("CALL"), 4, call);
        return Make(text);
    };
    // A trigger set by an event: the rest of the step plays on, the transition comes next time.
    Animator* triggered = with("Jump");
    triggered->Evaluate(1.0f);
    EXPECT_EQ(Calls(), (Strings{"Jump@Idle:0.5", "Mark@Idle:0.75"}));
    // The trigger is set at 0.5, but Idle still plays to 1 and fires "Mark" at 0.75 on the way.
    EXPECT_EQ(State(triggered), "Idle:1");
    triggered->Evaluate(0.25f);
    EXPECT_EQ(State(triggered), "Jump:0.25");

    // Play from an event: the old state stops there, the new one starts with the next evaluation.
    Calls().clear();
    Animator* played = with("PlayJump");
    played->Evaluate(1.0f);
    EXPECT_EQ(Calls(), (Strings{"PlayJump@Idle:0.5"}));
    // The half second left in the step is dropped: Idle's event at 0.75 does not fire and Jump
    // stays at 0. Its entry event also waits for the next evaluation.
    EXPECT_EQ(State(played), "Jump:0");
    played->Evaluate(0.25f);
    EXPECT_EQ(Calls(), (Strings{"PlayJump@Idle:0.5", "Mark@Jump:0"}));
}

TEST_F(AnimatorTest, AnEventThatDestroysItsObjectEndsTheEvaluationQuietly) {
    // The returned pointer is not kept, because this animator is destroyed during the step below.
    // It is made first so that it runs before the survivor, which must still get its turn in the
    // same pass.
    Make(R"({"layers": [{"states": [{"name": "Idle", "events": [{"time": 0.25, "function": "Vanish"},
                                                                {"time": 0.5, "function": "Mark"}]}]}]})");
    Animator* survivor = Make(
        R"({"layers": [{"states": [{"name": "Other", "events": [{"time": 0.5, "function": "Mark"}]}]}]})");
    world.Step(1.0);
    EXPECT_EQ(Calls(), (Strings{"Vanish@Idle:0.25", "Mark@Other:0.5"}));
    world.StepFrames(2);
    EXPECT_EQ(world.Service<AnimatorSystem>().count(), 1u);
    EXPECT_TRUE(survivor->GetCurrentAnimatorStateInfo(0).IsName("Other"));
    // Other does not loop, so the two extra frames add no second "Mark"; an additional entry could
    // only come from an animator that should be gone.
    EXPECT_EQ(Calls().size(), 2u);
}

// An event receiver that, once, takes other animators out of the pass that is running and puts some back.
class PassEditor : public Component {
    ENGINE_COMPONENT(PassEditor, Component)
public:
    static void Describe(TypeBuilder<PassEditor>& t) { t.Method("Edit", &PassEditor::Edit); }
    std::vector<Animator*> disable, reenable;
    // Disabling comes before enabling, so an animator in both lists gives up its place and joins
    // again at the end. The lists are emptied because the event repeats with each loop; later
    // calls then only leave their "Edit" entry.
    void Edit() {
        Calls().push_back("Edit");
        for (Animator* a : disable) a->setEnabled(false);
        for (Animator* a : reenable) a->setEnabled(true);
        disable.clear();
        reenable.clear();
    }
};
ENGINE_REGISTER_COMPONENT(PassEditor)

TEST_F(AnimatorTest, AnimatorsRunInEnableOrderWhileOthersLeaveAndRejoinEvenDuringThePass) {
    // `extra` is put in front of the "Mark" event inside the JSON array, so a text passed there
    // has to end with a comma.
    auto looping = [&](const char* name, const char* extra = "") {
        return Make(std::string(R"({"layers": [{"states": [{"name": ")") + name +
                    R"(", "length": 1, "loop": true, "events": [)" + extra +
                    R"({"time": 0.5, "function": "Mark"}]}]}]})");
    };
    Animator* a = looping("A");
    Animator* b = looping("B", R"({"time": 0.25, "function": "Edit"},)");
    Animator* c = looping("C");
    auto* editor = b->gameObject()->AddComponent<PassEditor>();
    AnimatorSystem& system = world.Service<AnimatorSystem>();
    // The order of one frame's evaluations: the state of each "Mark", and the edit.
    auto frame = [&] {
        Calls().clear();
        // One second is exactly one pass of these states, so each animator that runs crosses its
        // event at 0.5 once per frame and leaves one "Mark".
        world.Step(1.0);
        Strings order;
        for (const std::string& call : Calls())
            order.push_back(call.starts_with("Mark@") ? call.substr(5, 1) : call);
        return order;
    };

    // B's event, in the middle of the pass, takes out A (already evaluated) and C (not yet), and puts A
    // back: C misses this pass, A rejoins at the end and waits for the next one.
    editor->disable = {a, c};
    editor->reenable = {a};
    // B still finishes its own evaluation after the edit and fires "Mark". Two animators remain
    // enabled afterwards, B and then A.
    EXPECT_EQ(frame(), (Strings{"A", "Edit", "B"}));
    EXPECT_EQ(system.count(), 2u);

    c->setEnabled(true);
    EXPECT_EQ(frame(), (Strings{"Edit", "B", "A", "C"}));

    // The first and the last leave and come back outside a pass: each rejoins at the end.
    struct Case {
        Animator* leaves;
        Strings expected;
    };
    // Each row starts from the order the previous one left. From B, A, C the first row moves B
    // from the front to the end; the second takes B from the end and puts it back there; the third
    // moves A from the front, giving C, B, A.
    const Case cases[] = {
        {b, {"A", "C", "Edit", "B"}}, {b, {"A", "C", "Edit", "B"}}, {a, {"C", "Edit", "B", "A"}}};
    for (const Case& k : cases) {
        k.leaves->setEnabled(false);
        EXPECT_EQ(system.count(), 2u);
        k.leaves->setEnabled(true);
        EXPECT_EQ(frame(), k.expected);
    }
    // Destroys the first and the last in the current order C, B, A, so the one in the middle has
    // to keep running alone.
    world.DestroyImmediate(c->gameObject());
    world.DestroyImmediate(a->gameObject());
    EXPECT_EQ(system.count(), 1u);
    EXPECT_EQ(frame(), (Strings{"Edit", "B"}));
}

// Sets a trigger in Update of the second frame and records the state in LateUpdate. Seeing Jump in
// that same frame is only possible if the animators run between the two.
class AfterUpdateProbe : public Component {
public:
    Animator* animator = nullptr;
    std::string seenInLateUpdate;
    void Update() override {
        if (Time::frameCount() == 2) animator->SetTrigger("go");
    }
    void LateUpdate() override { seenInLateUpdate = animator->GetCurrentAnimatorStateInfo(0).name; }
};

TEST_F(AnimatorTest, AnimatorsRunAfterTheUpdatesAndBeforeTheLateUpdatesByScaledTime) {
    Animator* a = Make(kBasic);
    auto* probe = a->gameObject()->AddComponent<AfterUpdateProbe>();
    probe->animator = a;
    world.Step(0.25);
    EXPECT_EQ(probe->seenInLateUpdate, "Idle");
    world.Step(0.25);
    EXPECT_EQ(probe->seenInLateUpdate, "Jump");

    struct Case {
        float animatorSpeed, stateSpeed, timeScale, expected;
    };
    // The step of 0.5 s is multiplied by time scale, animator speed and state speed: 0.5 * 1 * 2 *
    // 0.5 gives 0.5 in the second row. A negative animator speed leaves the time at 0 instead of
    // running backwards.
    const Case cases[] = {{1, 1, 1, 0.5f},     {2, 0.5f, 1, 0.5f}, {2, 1, 1, 1.0f},
                          {1, 1, 0.5f, 0.25f}, {0, 1, 1, 0},       {-1, 1, 1, 0}};
    for (const Case& c : cases) {
        Animator* s = Make(R"({"layers": [{"states": [{"name": "Idle", "loop": true, "speed": )" +
                           FormatFloat(c.stateSpeed) + "}]}]}");
        s->speed = c.animatorSpeed;
        world.time().timeScale = c.timeScale;
        world.Step(0.5);
        EXPECT_FLOAT_EQ(s->GetCurrentAnimatorStateInfo(0).normalizedTime, c.expected)
            << c.animatorSpeed << " " << c.stateSpeed << " " << c.timeScale;
        // Takes this row's animator out of the frames of the following rows. The time scale
        // belongs to the world, but each row sets it anew before its step.
        s->gameObject()->SetActive(false);
    }
}

TEST_F(AnimatorTest, ReenablingStartsOverFromTheDefaultsUnlessTheStateIsKept) {
    for (bool keep : {false, true}) {
        Animator* a = Make(kBasic);
        a->keepAnimatorStateOnDisable = keep;
        a->SetBool("walk", true);
        world.Step(0.25);
        a->gameObject()->SetActive(false);
        world.StepFrames(3, 0.25);  // an inactive animator does not advance
        a->gameObject()->SetActive(true);
        // Checked before another step: without keeping, both the state and the parameters are back
        // at their defaults as soon as the object is active again.
        EXPECT_EQ(State(a), keep ? "Walk:0.25" : "Idle:0") << keep;
        EXPECT_EQ(a->GetBool("walk"), keep);
        // Switching the component off and on must behave like switching the object. With `keep`
        // set, this shows that the state survives that way as well.
        a->setEnabled(false);
        a->setEnabled(true);
        EXPECT_EQ(State(a), keep ? "Walk:0.25" : "Idle:0") << keep;
        a->gameObject()->SetActive(false);
    }
}

// Answers asset lookups from a map, and only for the controller type; another type or an unknown
// key gives null. The map does not own its objects, so they must outlive whatever uses them.
class Controllers final : public AssetSource {
public:
    std::map<std::string, Object*> byKey;
    Object* FindAsset(std::string_view type, std::string_view key) const override {
        if (type != AnimatorController::kAssetType) return nullptr;
        auto it = byKey.find(std::string(key));
        return it == byKey.end() ? nullptr : it->second;
    }
};

TEST_F(AnimatorTest, SceneDataSetsTheControllerByKey) {
    Controllers assets;
    assets.byKey["anim/bexo"] = Load(kBasic);
    std::string error;
    auto doc = SceneDocument::Parse(R"({"template": {"name": "BEXO_Holder", "components": [
        {"type": "Animator", "fields": {"controller": "anim/bexo", "speed": 2,
            "keepAnimatorStateOnDisable": true}}]}})",
                                    "BEXO.json", error, &assets);
    ASSERT_TRUE(doc) << error;
    auto roots = doc->Instantiate(world, nullptr);
    ASSERT_EQ(roots.size(), 1u);
    auto* a = roots[0]->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->controller.get(), controllers.back().get());
    EXPECT_TRUE(a->keepAnimatorStateOnDisable);
    world.Step(0.25);
    // The speed of 2 from the scene data is in effect: 0.25 s become 0.5 of the 1 s long Idle.
    EXPECT_EQ(State(a), "Idle:0.5");

    // Triggers by name, as a button or another animation event would.
    roots[0]->SendMessage("SetTrigger", std::string("go"));
    world.Step(0.125);
    // 0.125 s at speed 2 are 0.25 s, half of the 0.5 s long Jump.
    EXPECT_EQ(State(a), "Jump:0.5");
}

}  // namespace
}  // namespace engine

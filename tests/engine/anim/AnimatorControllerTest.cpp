/*
 * Checks how controller JSON is turned into an AnimatorController and how faulty content is turned
 * down. The first two tests parse accepted documents and read the result back, including the
 * values filled in where the content is silent and the names resolved to indices. The last test
 * runs a table of broken documents through the asset loader and compares each error with an
 * expected fragment. Small helpers build most of those documents around fixed parameters and
 * states, so a case spells out little more than its own fault.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/anim/AnimatorController.h"

namespace engine {
namespace {

// Fixes the asset key that serves as the controller's name when the content has none; on failure
// the reason is left in error.
std::unique_ptr<AnimatorController> Parse(const std::string& json, std::string& error) {
    return AnimatorController::Parse(json, "anim/bexo.json", error);
}

// One document covers the accepted forms. Its default state is not the first one and its events
// are not in time order, so a parser that just kept index 0 or the content order would fail.
TEST(AnimatorController, ReadsParametersStatesEventsAndTransitions) {
    std::string error;
    auto c = Parse(R"({
        "parameters": [{"name": "isWalking", "type": "bool", "default": true},
                       {"name": "isJump", "type": "trigger"},
                       {"name": "speed", "type": "float", "default": 0.5},
                       {"name": "count", "type": "int", "default": -3}],
        "layers": [{"defaultState": "Walk",
            "states": [{"name": "Idle"},
                       {"name": "Walk", "length": 0.8, "loop": true, "speed": 2,
                        "events": [{"time": 0.6, "function": "Step", "intParameter": 2},
                                   {"time": 0.2, "function": "Step", "stringParameter": "left"},
                                   {"time": 0.2, "function": "Dust", "floatParameter": 1.5},
                                   {"time": 0.8, "function": "End"}]}],
            "transitions": [{"from": "Any State", "to": "Idle", "conditions": [{"parameter": "isJump",
                "mode": "if"}],
                             "canTransitionToSelf": false},
                            {"from": "Walk", "to": "Idle", "hasExitTime": true, "exitTime": 0.9,
                                "offset": 0.25,
                             "conditions": [{"parameter": "count", "mode": "equals", "threshold": 4}]}]}]})",
                   error);
    // Fatal, because everything below dereferences the controller; the parser's message is printed
    // as the reason.
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->name(), "anim/bexo.json");  // no "name": the key
    EXPECT_EQ(c->assetType(), "animator");

    ASSERT_EQ(c->parameters().size(), 4u);
    EXPECT_TRUE(c->parameters()[0].defaultBool);
    EXPECT_EQ(c->parameters()[1].type, AnimatorControllerParameterType::Trigger);
    EXPECT_FLOAT_EQ(c->parameters()[2].defaultFloat, 0.5f);
    EXPECT_EQ(c->parameters()[3].defaultInt, -3);
    // The result is the position in declaration order, counted from 0, so the fourth parameter is
    // 3. Names are compared with case, and an unknown name gives -1.
    EXPECT_EQ(c->FindParameter("count"), 3);
    EXPECT_EQ(c->FindParameter("Count"), -1);

    ASSERT_EQ(c->layers().size(), 1u);
    const auto& layer = c->layers()[0];
    // The layer in the content has no name and gets this one.
    EXPECT_EQ(layer.name, "Base Layer");
    // The content says "Walk"; the parser stores the state's index, here the second of two.
    EXPECT_EQ(layer.defaultState, 1);
    const auto& idle = layer.states[0];
    // Idle gives nothing but its name, so these three checks pin the defaults: length 1, no loop,
    // speed 1.
    EXPECT_FLOAT_EQ(idle.length, 1.0f);
    EXPECT_FALSE(idle.loop);
    EXPECT_FLOAT_EQ(idle.speed, 1.0f);

    const auto& walk = layer.states[1];
    EXPECT_TRUE(walk.loop);
    EXPECT_FLOAT_EQ(walk.speed, 2.0f);
    // Sorted by time, equal times in content order, each with its one argument.
    ASSERT_EQ(walk.events.size(), 4u);
    // The content times 0.6, 0.2, 0.2, 0.8 become 0.2 (left), 0.2 (Dust), 0.6 (2), 0.8 (End). The
    // sort has to be stable, or the two events at 0.2 could change places.
    EXPECT_EQ(walk.events[0].argument, MessageArg(std::string("left")));
    EXPECT_EQ(walk.events[1].functionName, "Dust");
    EXPECT_EQ(walk.events[1].argument, MessageArg(1.5f));
    EXPECT_EQ(walk.events[2].argument, MessageArg(2));
    // End has no parameter, which is kept as monostate and not as a zero or an empty text. Its
    // time equals the state's length of 0.8, so the end itself still counts as inside the state.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(walk.events[3].argument));

    // The content lists all transitions of a layer in one array. Those from "Any State" end up on
    // the layer, the others on their source state, as Walk's single one below shows.
    ASSERT_EQ(layer.anyStateTransitions.size(), 1u);
    EXPECT_FALSE(layer.anyStateTransitions[0].canTransitionToSelf);
    EXPECT_EQ(layer.anyStateTransitions[0].destinationState, 0);
    ASSERT_EQ(walk.transitions.size(), 1u);
    const auto& exit = walk.transitions[0];
    EXPECT_TRUE(exit.hasExitTime);
    EXPECT_FLOAT_EQ(exit.exitTime, 0.9f);
    EXPECT_FLOAT_EQ(exit.offset, 0.25f);
    ASSERT_EQ(exit.conditions.size(), 1u);
    EXPECT_EQ(exit.conditions[0].mode, AnimatorConditionMode::Equals);
    // Conditions refer to their parameter by index as well: 3 is "count", the same value
    // FindParameter gives.
    EXPECT_EQ(exit.conditions[0].parameter, 3);
    // The threshold is held as a float even for an int parameter, so the content's 4 reads back as
    // 4.0.
    EXPECT_FLOAT_EQ(exit.conditions[0].threshold, 4.0f);
}

// The counterpart to the fallbacks above: a name in the content takes precedence over the asset
// key and over the standard layer name, while a missing default state means index 0.
TEST(AnimatorController, ContentNameWinsAndDefaultStateIsTheFirst) {
    std::string error;
    auto c = Parse(
        R"({"name": "BEXO_Body", "layers": [{"name": "Body", "states": [{"name": "A"}, {"name": "B"}]}]})",
        error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->name(), "BEXO_Body");
    EXPECT_EQ(c->layers()[0].name, "Body");
    EXPECT_EQ(c->layers()[0].defaultState, 0);
    EXPECT_EQ(c->layers()[0].FindState("B"), 1);
}

// One row of the refusal table: a label for failure output, the document, and the text its error
// has to contain.
struct BadCase {
    const char* what;
    std::string json;
    std::string error;  // a part of the expected message
};

// Wraps states and transitions in a document with a few parameters.
std::string Doc(const std::string& states, const std::string& transitions = "[]") {
    // Both arguments are pasted in as raw JSON arrays, so a case may pass malformed entries. The
    // four parameters cover each type once (bool, trigger, float, int), which lets the condition
    // cases pair a mode with a type that does not accept it.
    return R"({"parameters": [{"name": "on", "type": "bool"}, {"name": "go", "type": "trigger"},
                              {"name": "f", "type": "float"}, {"name": "n", "type": "int"}],
               "layers": [{"name": "Base", "states": )" +
           states + R"(, "transitions": )" + transitions + "}]}";
}

// Two valid states, so that a transition case between Idle and Jump can fail only through the
// transition itself.
const std::string kTwo = R"([{"name": "Idle", "length": 2}, {"name": "Jump"}])";

// The body is the inside of the JSON object, without braces. It is the sole entry of the array,
// hence "transition 1" in the expected messages.
std::string Transition(const std::string& body) {
    return Doc(kTwo, "[{" + body + "}]");
}

// The expected messages count entries from 1 ("state 1", "event 1", "condition 1"), unlike the
// indices in the parsed controller, which start at 0.
TEST(AnimatorController, LoaderRefusesMalformedContentWithAMessageThatNamesTheCulprit) {
    // Some rows hold two faults and so fix the order of the checks: the name and parameter rows
    // also have an empty "layers" array, yet must report the name or the parameter. The
    // unknown-state rows set an exit time, since a transition with neither condition nor exit time
    // is refused for that reason. "Any State" is valid only as a source: it is refused as a
    // state's name and as a destination.
    const BadCase cases[] = {
        {"not JSON", "{\"layers\": [", "not valid JSON"},
        {"not an object", "[1, 2]", "must be a JSON object"},
        {"no layers", R"({"parameters": []})", "\"layers\" must be a non-empty array"},
        {"empty layers", R"({"layers": []})", "\"layers\" must be a non-empty array"},
        {"name not a text", R"({"name": 3, "layers": []})", "\"name\" must be a non-empty text"},
        {"parameter type", R"({"parameters": [{"name": "v", "type": "vector"}], "layers": []})",
         "parameter \"v\": unknown type \"vector\""},
        {"parameter without name", R"({"parameters": [{"type": "bool"}], "layers": []})",
         "parameter 1: \"name\" is missing"},
        {"parameter twice", R"({"parameters": [{"name": "a", "type": "bool"}, {"name": "a", "type": "int"}],
                                "layers": []})",
         "parameter \"a\": declared twice"},
        {"bool default", R"({"parameters": [{"name": "a", "type": "bool", "default": 1}], "layers": []})",
         "parameter \"a\": \"default\" must be of the parameter's type (bool)"},
        {"int default", R"({"parameters": [{"name": "a", "type": "int", "default": 1.5}], "layers": []})",
         "parameter \"a\": \"default\" must be of the parameter's type (int)"},
        {"no states", R"({"layers": [{"name": "Base", "states": []}]})",
         "layer \"Base\": \"states\" must be a non-empty array"},
        {"state without name", Doc(R"([{"length": 1}])"), "layer \"Base\", state 1: \"name\" is missing"},
        {"zero length", Doc(R"([{"name": "Idle", "length": 0}])"),
         "layer \"Base\", state \"Idle\": \"length\" must be above 0"},
        {"negative speed", Doc(R"([{"name": "Idle", "speed": -1}])"),
         "state \"Idle\": \"speed\" must not be negative"},
        {"loop not a bool", Doc(R"([{"name": "Idle", "loop": "yes"}])"), "\"loop\" must be true or false"},
        {"state twice", Doc(R"([{"name": "Idle"}, {"name": "Idle"}])"), "state \"Idle\" declared twice"},
        {"reserved name", Doc(R"([{"name": "Any State"}])"), "state \"Any State\": the name is reserved"},
        {"unknown default state",
         R"({"layers": [{"name": "Base", "defaultState": "Run", "states": [{"name": "A"}]}]})",
         "layer \"Base\": unknown default state \"Run\""},
        {"event beyond the length",
         Doc(R"([{"name": "Idle", "length": 2, "events": [{"time": 3, "function": "F"}]}])"),
         "state \"Idle\", event 1: \"time\" 3 is outside the state's length 2"},
        {"event without function", Doc(R"([{"name": "Idle", "events": [{"time": 0}]}])"),
         "event 1: \"function\" is missing"},
        {"event with two parameters",
         Doc(R"([{"name": "Idle", "events": [{"time": 0, "function": "F", "intParameter": 1,
             "stringParameter": "a"}]}])"),
         "an event takes at most one parameter"},
        {"event int parameter",
         Doc(R"([{"name": "Idle", "events": [{"time": 0, "function": "F", "intParameter": 0.5}]}])"),
         "\"intParameter\" must be an integer"},
        {"unknown destination", Transition(R"("from": "Idle", "to": "Run", "hasExitTime": true)"),
         "layer \"Base\", transition 1 (\"Idle\" to \"Run\"): unknown state \"Run\""},
        {"unknown source", Transition(R"("from": "Walk", "to": "Idle", "hasExitTime": true)"),
         "unknown state \"Walk\""},
        {"to Any State", Transition(R"("from": "Idle", "to": "Any State", "hasExitTime": true)"),
         "unknown state \"Any State\""},
        {"unknown parameter",
         Transition(
             R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "isRunning", "mode": "if"}])"),
         "(\"Idle\" to \"Jump\"), condition 1: unknown parameter \"isRunning\""},
        {"unknown mode",
         Transition(R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "on", "mode": "is"}])"),
         "unknown mode \"is\""},
        {"greater on a bool",
         Transition(
             R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "on", "mode": "greater",
                 "threshold": 1}])"),
         "mode \"greater\" does not apply to the bool parameter \"on\""},
        {"ifNot on a trigger",
         Transition(R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "go", "mode": "ifNot"}])"),
         "mode \"ifNot\" does not apply to the trigger parameter \"go\""},
        {"equals on a float",
         Transition(
             R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "f", "mode": "equals",
                 "threshold": 1}])"),
         "mode \"equals\" does not apply to the float parameter \"f\""},
        {"if on an int",
         Transition(R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "n", "mode": "if"}])"),
         "mode \"if\" does not apply to the int parameter \"n\""},
        {"fractional int threshold",
         Transition(
             R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "n", "mode": "equals",
                 "threshold": 1.5}])"),
         "\"threshold\" must be an integer"},
        {"missing threshold",
         Transition(R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "f", "mode": "less"}])"),
         "\"threshold\" is missing"},
        {"text threshold",
         Transition(
             R"("from": "Idle", "to": "Jump", "conditions": [{"parameter": "f", "mode": "less",
                 "threshold": "1"}])"),
         "\"threshold\" must be a number"},
        {"nothing to wait for", Transition(R"("from": "Idle", "to": "Jump")"),
         "needs a condition or an exit time"},
        {"exit time not a number",
         Transition(R"("from": "Idle", "to": "Jump", "hasExitTime": true, "exitTime": "end")"),
         "\"exitTime\" must be a number"},
        {"conditions not an array",
         Transition(R"("from": "Idle", "to": "Jump", "conditions": {"parameter": "on"})"),
         "\"conditions\" must be an array"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so a message from the row before cannot satisfy the next one.
        std::string error;
        // Goes through the loader function instead of the Parse helper, so the refusal and its
        // message are checked where an asset is loaded.
        auto asset = LoadAnimatorControllerAsset(c.json, "anim/bexo.json", error);
        // Non-fatal checks labelled with the row's name: one failing row does not hide the results
        // of those after it.
        EXPECT_FALSE(asset) << c.what;
        // Looks for a fragment only, so text around it, such as the layer in front of a state's
        // message, may differ without failing the row.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": got \"" << error << "\"";
    }
}

}  // namespace
}  // namespace engine

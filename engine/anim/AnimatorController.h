#pragma once
// An animation state machine as content (asset kind "animator"): typed parameters with defaults, and layers
// of states with timed events and transitions on those parameters. Immutable once loaded; each Animator
// that plays it keeps its own parameter values and current states. Owned by whoever loaded it (the content
// catalogue); animators hold Ref<AnimatorController>.
//
// Content format:
//   {"name": "BEXO_Body",                                        optional: named after the asset key
//    "parameters": [{"name": "isWalking", "type": "bool", "default": false},
//                   {"name": "isJump", "type": "trigger"}],      "bool", "trigger", "float", "int";
//                                                                "default" of that type (triggers: a bool)
//    "layers": [{"name": "Base Layer", "defaultState": "Idle",   default state: optional, else the first
//      "states": [{"name": "Idle", "length": 2.0, "loop": true, "speed": 1,
//                  "events": [{"time": 0.5, "function": "PlayFootStepAndDust", "intParameter": 1}]}],
//      "transitions": [{"from": "Idle" | "Any State", "to": "Jump",
//                       "conditions": [{"parameter": "isJump", "mode": "if"}],
//                       "hasExitTime": false, "exitTime": 1, "duration": 0.25, "offset": 0,
//                       "canTransitionToSelf": true}]}]}
// States: "length" in seconds (above 0, default 1), "loop" (false), "speed" (at least 0, default 1).
// Events: "time" in seconds within the state's length, the method "function" called by name on the
// animator's object, and at most one of "stringParameter", "intParameter", "floatParameter" as its argument.
// Transitions: "exitTime" is normalised (1 = the end of the state's first pass), "offset" is the normalised
// time the destination starts at; "duration" is kept but the switch is instant. A transition needs a
// condition or an exit time. Condition modes: "if" (bool true, trigger set), "ifNot" (bool false),
// "greater" / "less" (float or int, against "threshold"), "equals" / "notEqual" (int, integer "threshold").
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/ComponentType.h"

namespace engine {

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Bool;
    bool defaultBool = false;  // bools and triggers
    int defaultInt = 0;
    float defaultFloat = 0;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    int parameter = 0;  // index into parameters()
    float threshold = 0;
};

struct AnimatorStateTransition {
    int destinationState = 0;  // index into the layer's states
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0;
    float offset = 0;
    bool canTransitionToSelf = true;  // Any State transitions only
};

struct AnimationEvent {
    float time = 0;  // seconds into the state
    std::string functionName;
    MessageArg argument;
};

struct AnimatorState {
    std::string name;
    float length = 1;  // seconds
    bool loop = false;
    float speed = 1;
    std::vector<AnimationEvent> events;                // by time; equal times keep their content order
    std::vector<AnimatorStateTransition> transitions;  // content order is priority order
};

struct AnimatorControllerLayer {
    std::string name;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorStateTransition> anyStateTransitions;  // checked before the current state's

    int FindState(std::string_view stateName) const;  // -1 when absent
};

class AnimatorController final : public Asset {
public:
    static constexpr std::string_view kAssetType = "animator";
    // The pseudo state a transition leaves from to apply in every state of its layer.
    static constexpr std::string_view kAnyState = "Any State";

    std::string_view assetType() const override { return kAssetType; }

    // Parses the content format above. Null with `error` set (naming the layer, state or transition) on
    // malformed input.
    static std::unique_ptr<AnimatorController> Parse(std::string_view json, std::string_view fallbackName,
                                                     std::string& error);

    const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
    const std::vector<AnimatorControllerLayer>& layers() const { return layers_; }
    int FindParameter(std::string_view parameterName) const;  // -1 when absent

private:
    explicit AnimatorController(std::string name) : Asset(std::move(name)) {}

    std::vector<AnimatorControllerParameter> parameters_;
    std::vector<AnimatorControllerLayer> layers_;
};

// The content catalogue's loader for the kind "animator".
std::unique_ptr<Asset> LoadAnimatorControllerAsset(std::string_view bytes, const std::string& key,
                                                   std::string& error);

}  // namespace engine

#pragma once
// Plays an AnimatorController on its object: keeps the parameter values and each layer's current state and,
// once a frame while active and enabled (after the frame tasks, before the LateUpdates; see AnimatorSystem),
// advances the states by the scaled frame time × `speed` × the state's speed, takes transitions and fires
// the animation events passed as calls by name on this object (SendMessage: no receiver is fine).
//
// One evaluation of a layer:
// 1. A transition without exit time whose conditions hold is taken first (Any State transitions before the
//    current state's, content order within each). The switch is instant, so the destination gets the step.
// 2. The state's time advances. A transition with exit time is taken where the step passes its exit point
//    (exitTime below 1: at exitTime of every pass; from 1 on: once) if its conditions hold at that point;
//    the earliest point wins. The rest of the step goes to the destination, which may leave the same way.
// 3. The events between the old and the new time fire in time order, an event exactly at a state's entry
//    time included (so an event at 0 fires on entering). A looping state fires its events on every pass;
//    a non-looping one holds at its end (its normalised time still grows) and fires nothing more.
// Taking a transition resets the triggers its conditions use; other triggers stay set until used or reset.
// Parameters set and Play called from an event callback take effect at the next evaluation.
// Disabling the animator or its object and enabling it again starts over from the controller's defaults
// unless `keepAnimatorStateOnDisable` is set. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"

namespace engine {

class AnimatorSystem;

struct AnimatorStateInfo {
    std::string name;          // empty without a controller
    float normalizedTime = 0;  // passes completed plus the fraction of the current one
    float length = 0;          // seconds, at speed 1
    float speed = 1;
    bool loop = false;

    bool IsName(std::string_view stateName) const { return !name.empty() && name == stateName; }
};

class Animator : public Component {
    ENGINE_COMPONENT(Animator, Component)

public:
    static void Describe(TypeBuilder<Animator>& t);

    ~Animator() override;

    Ref<AnimatorController> controller;
    float speed = 1;  // below 0 counts as 0
    bool keepAnimatorStateOnDisable = false;

    // Parameters. An unknown name or a parameter of another type logs a warning and changes nothing;
    // without a controller the getters answer false / 0.
    bool GetBool(std::string_view name) const;  // also reads whether a trigger is set
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    int GetInteger(std::string_view name) const;
    void SetInteger(std::string_view name, int value);

    // Switches to a state at once; layer -1 takes the first layer that has the state. Its events from
    // `normalizedTime` on fire from the next evaluation. An unknown state logs a warning.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);
    // As Play: blends are not modelled.
    void CrossFade(std::string_view stateName, float transitionDuration, int layer = -1,
                   float normalizedTime = 0);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    int layerCount() const;

    // Back to the controller's default parameter values and default states.
    void Rebind();
    // One evaluation by `deltaTime` seconds (before `speed`); the world calls it once a frame.
    void Evaluate(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AnimatorSystem;

    struct ParameterValue {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct LayerRun {
        int state = 0;
        double normalizedTime = 0;
        bool includeStart = true;  // events at the entry time are still due
        std::uint32_t plays = 0;   // counts Play calls, to notice one made from an event
    };

    // Follows `controller`: (re)starts from its defaults when it changed. False without a controller.
    bool Bind() const;
    bool StillBound(std::uint32_t binding) const;
    ParameterValue* Value(std::string_view name, AnimatorControllerParameterType type, bool triggerToo) const;
    bool ConditionsHold(const AnimatorStateTransition& t) const;
    const AnimatorStateTransition* FindConditionTransition(const AnimatorControllerLayer& layer,
                                                           const LayerRun& run) const;
    const AnimatorStateTransition* FindExitTransition(const AnimatorControllerLayer& layer,
                                                      const LayerRun& run, double from, double to,
                                                      double& at) const;
    void Take(LayerRun& run, const AnimatorStateTransition& t);
    // False when the animator, its binding or its controller went away in a callback.
    bool StepLayer(size_t index, double seconds, const Ref<Animator>& self, std::uint32_t binding);
    enum class EventsOutcome {
        Done,
        Replayed,
        Gone
    };  // Replayed: Play was called; Gone: as StepLayer's false
    EventsOutcome FireEvents(const AnimatorState& state, size_t layer, double from, double to,
                             bool includeStart, const Ref<Animator>& self, std::uint32_t binding);
    std::string Who() const;

    mutable const AnimatorController* bound_ = nullptr;
    mutable std::int64_t boundId_ = 0;
    mutable std::uint32_t bindCount_ = 0;
    mutable std::vector<ParameterValue> values_;
    mutable std::vector<LayerRun> layers_;
    bool wasDisabled_ = false;
    AnimatorSystem* system_ = nullptr;  // while registered
    std::size_t systemIndex_ = 0;       // its slot in the system's list while registered
};

}  // namespace engine

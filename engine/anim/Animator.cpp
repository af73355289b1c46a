/*
 * Runs the state machine of an AnimatorController: it keeps the parameter values and one run
 * record per layer, and moves each layer forward by a time step. Parameter, state and evaluation
 * calls go through Bind, which rebuilds values_ and layers_ when the controller has changed, so
 * indices into the controller also fit these vectors. Evaluate hands the scaled step to StepLayer,
 * which picks transitions, has FireEvents send the events the step covers, then applies the
 * switch. A callback may replay, rebind or destroy the animator, so FireEvents checks for this
 * after every event and tells its callers whether to go on.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/anim/AnimatorSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Animator)

namespace {

using ParamType = AnimatorControllerParameterType;

// Bounds for pathological content (tiny lengths, huge steps): exit-time switches per layer and step, and
// passes of a looping state whose events fire in one step (the oldest passes are skipped).
constexpr int kMaxSwitchesPerStep = 8;
constexpr double kMaxEventPassesPerStep = 64;

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string_view TypeName(ParamType type) {
    switch (type) {
        case ParamType::Float:
            return "float";
        case ParamType::Int:
            return "int";
        case ParamType::Bool:
            return "bool";
        case ParamType::Trigger:
            return "trigger";
    }
    return "?";
}

}  // namespace

void Animator::Describe(TypeBuilder<Animator>& t) {
    t.Field("controller", &Animator::controller)
        .Field("speed", &Animator::speed)
        .Field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable)
        .Method("SetTrigger", &Animator::SetTrigger)
        .Method("ResetTrigger", &Animator::ResetTrigger)
        .Method("Rebind", &Animator::Rebind);
}

// Only a registered animator has system_ set; it must leave the system's list before its memory
// goes.
Animator::~Animator() {
    if (system_) system_->Remove(*this);
}

// On the first enabling wasDisabled_ is still false, so parameters set or a Play made beforehand
// survive. A later one rebinds before registering, unless the state is to be kept.
void Animator::OnEnable() {
    if (wasDisabled_ && !keepAnimatorStateOnDisable) Rebind();
    world().Service<AnimatorSystem>().Add(*this);
}

void Animator::OnDisable() {
    wasDisabled_ = true;
    if (system_) system_->Remove(*this);
}

std::string Animator::Who() const {
    return "Animator on " + Quoted(gameObject() ? gameObject()->name() : std::string());
}

// ---------------------------------------------------------------------------------------------------------
// Binding and parameters

bool Animator::Bind() const {
    // Logically const: the getters call it too, so the state it rebuilds is mutable. It must run
    // before bound_, values_ or layers_ is used.
    const AnimatorController* c = controller.get();
    // The instance id is compared as well as the address, because a new controller may be
    // allocated where a released one lay. With no controller before or now, nothing is rebuilt and
    // the answer is false.
    if (c == bound_ && (!c || c->GetInstanceID() == boundId_)) return c != nullptr;
    bound_ = c;
    boundId_ = c ? c->GetInstanceID() : 0;
    // Marks a new binding, so an evaluation in progress can notice that its layer and state
    // references are out of date, even if the same controller was bound again.
    ++bindCount_;
    values_.clear();
    layers_.clear();
    if (!c) return false;
    for (const auto& p : c->parameters())
        values_.push_back(ParameterValue{p.defaultFloat, p.defaultInt, p.defaultBool});
    // Only the state is given; the other members keep their initial values, so time starts at 0
    // and events at 0 are still due.
    for (const auto& layer : c->layers()) layers_.push_back(LayerRun{layer.defaultState});
    return true;
}

// Unlike Bind this changes nothing: it only tells whether the binding counted as `binding` is
// still the current one. Calling Bind here would hide the change by adopting the new controller.
bool Animator::StillBound(std::uint32_t binding) const {
    const AnimatorController* c = controller.get();
    return binding == bindCount_ && c && c == bound_ && c->GetInstanceID() == boundId_;
}

// Forgetting the bound controller makes the comparison in Bind fail, so the defaults are loaded
// again even though `controller` is the same. Called from an event, it ends the running evaluation
// through the new bindCount_.
void Animator::Rebind() {
    bound_ = nullptr;
    boundId_ = 0;
    Bind();
}

// Looks up a parameter by name and checks its type before handing out its slot. `triggerToo` lets
// a trigger pass as the wanted type; GetBool uses it, while SetBool does not and so cannot set a
// trigger. The pointer is valid only until the next rebuild by Bind, so callers use it at once.
Animator::ParameterValue* Animator::Value(std::string_view name, ParamType type, bool triggerToo) const {
    if (!Bind()) return nullptr;
    const int index = bound_->FindParameter(name);
    if (index < 0) {
        Log::Warning(Who() + ": no parameter " + Quoted(name));
        return nullptr;
    }
    const ParamType actual = bound_->parameters()[static_cast<size_t>(index)].type;
    if (actual != type && !(triggerToo && actual == ParamType::Trigger)) {
        Log::Warning(Who() + ": parameter " + Quoted(name) + " is of type " + std::string(TypeName(actual)) +
                     ", not " + std::string(TypeName(type)));
        return nullptr;
    }
    // values_ was filled in the order of the controller's parameters, so the same index fits both.
    return &values_[static_cast<size_t>(index)];
}

bool Animator::GetBool(std::string_view name) const {
    const ParameterValue* v = Value(name, ParamType::Bool, true);
    return v && v->b;
}

void Animator::SetBool(std::string_view name, bool value) {
    if (ParameterValue* v = Value(name, ParamType::Bool, false)) v->b = value;
}

void Animator::SetTrigger(std::string_view name) {
    if (ParameterValue* v = Value(name, ParamType::Trigger, false)) v->b = true;
}

void Animator::ResetTrigger(std::string_view name) {
    if (ParameterValue* v = Value(name, ParamType::Trigger, false)) v->b = false;
}

float Animator::GetFloat(std::string_view name) const {
    const ParameterValue* v = Value(name, ParamType::Float, false);
    return v ? v->f : 0.0f;
}

void Animator::SetFloat(std::string_view name, float value) {
    if (ParameterValue* v = Value(name, ParamType::Float, false)) v->f = value;
}

int Animator::GetInteger(std::string_view name) const {
    const ParameterValue* v = Value(name, ParamType::Int, false);
    return v ? v->i : 0;
}

void Animator::SetInteger(std::string_view name, int value) {
    if (ParameterValue* v = Value(name, ParamType::Int, false)) v->i = value;
}

// ---------------------------------------------------------------------------------------------------------
// States

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    if (!Bind()) {
        Log::Warning(Who() + ": no controller to play " + Quoted(stateName));
        return;
    }
    const auto& layers = bound_->layers();
    if (layer < -1 || layer >= static_cast<int>(layers.size())) {
        Log::Warning(Who() + ": no layer " + std::to_string(layer));
        return;
    }
    // Builds a half-open range of layers: layer 2 searches [2, 3), layer -1 searches from 0 to the
    // layer count and stops at the first one that has the state.
    const size_t first = layer < 0 ? 0 : static_cast<size_t>(layer);
    const size_t last = layer < 0 ? layers.size() : first + 1;
    for (size_t i = first; i < last; ++i) {
        const int state = layers[i].FindState(stateName);
        if (state < 0) continue;
        LayerRun& run = layers_[i];
        run.state = state;
        // NaN and infinity become 0 and negative times are raised to 0. Times above 1 are kept:
        // 2.5 starts halfway through the third pass.
        run.normalizedTime = std::isfinite(normalizedTime) ? std::max(0.0f, normalizedTime) : 0.0;
        run.includeStart = true;
        // Replaying the state that is already current changes the count too, so FireEvents notices
        // a Play even when the state index stays the same.
        ++run.plays;
        return;
    }
    Log::Warning(Who() + ": no state " + Quoted(stateName));
}

void Animator::CrossFade(std::string_view stateName, float /*transitionDuration*/, int layer,
                         float normalizedTime) {
    Play(stateName, layer, normalizedTime);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    // An invalid layer gives the default info, whose empty name matches nothing in IsName.
    if (!Bind() || layer < 0 || layer >= static_cast<int>(layers_.size())) return info;
    const LayerRun& run = layers_[static_cast<size_t>(layer)];
    const AnimatorState& state =
        bound_->layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(run.state)];
    info.name = state.name;
    info.normalizedTime = static_cast<float>(run.normalizedTime);
    info.length = state.length;
    info.speed = state.speed;
    info.loop = state.loop;
    return info;
}

int Animator::layerCount() const {
    return Bind() ? static_cast<int>(layers_.size()) : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Evaluation

bool Animator::ConditionsHold(const AnimatorStateTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const ParameterValue& v = values_[static_cast<size_t>(c.parameter)];
        const bool isInt = bound_->parameters()[static_cast<size_t>(c.parameter)].type == ParamType::Int;
        // Greater and Less compare as float for both number types: an int of 3 is greater than a
        // threshold of 2.5.
        const float number = isInt ? static_cast<float>(v.i) : v.f;
        bool holds = false;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                holds = v.b;
                break;
            case AnimatorConditionMode::IfNot:
                holds = !v.b;
                break;
            case AnimatorConditionMode::Greater:
                holds = number > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                holds = number < c.threshold;
                break;
            case AnimatorConditionMode::Equals:
                holds = v.i == static_cast<int>(c.threshold);
                break;
            case AnimatorConditionMode::NotEqual:
                holds = v.i != static_cast<int>(c.threshold);
                break;
        }
        if (!holds) return false;
    }
    return true;
}

const AnimatorStateTransition* Animator::FindConditionTransition(const AnimatorControllerLayer& layer,
                                                                 const LayerRun& run) const {
    for (const auto& t : layer.anyStateTransitions) {
        // Without the self check, an Any State transition whose conditions stay true would restart
        // its own destination at every evaluation.
        if (t.hasExitTime || (!t.canTransitionToSelf && t.destinationState == run.state)) continue;
        if (ConditionsHold(t)) return &t;
    }
    for (const auto& t : layer.states[static_cast<size_t>(run.state)].transitions) {
        if (!t.hasExitTime && ConditionsHold(t)) return &t;
    }
    return nullptr;
}

// Finds the earliest exit point in the range (from, to] whose transition has its conditions met.
// `at` receives that point and is left alone when nothing is found, so the caller can preset it
// with the end of the step.
const AnimatorStateTransition* Animator::FindExitTransition(const AnimatorControllerLayer& layer,
                                                            const LayerRun& run, double from, double to,
                                                            double& at) const {
    const AnimatorStateTransition* best = nullptr;
    auto consider = [&](const AnimatorStateTransition& t, bool fromAny) {
        if (!t.hasExitTime || (fromAny && !t.canTransitionToSelf && t.destinationState == run.state)) return;
        const double exit = t.exitTime;
        // The first exit point after `from`: every pass below 1, once from 1 on.
        const double point = exit < 1 ? std::floor(from - exit) + 1 + exit : exit;
        // On equal points the one considered first stays, so Any State transitions win over the
        // state's own.
        if (!(point > from) || point > to || (best && point >= at)) return;
        if (!ConditionsHold(t)) return;
        best = &t;
        at = point;
    };
    for (const auto& t : layer.anyStateTransitions) consider(t, true);
    for (const auto& t : layer.states[static_cast<size_t>(run.state)].transitions) consider(t, false);
    return best;
}

// Leaves `plays` alone, since that count must change only for Play; otherwise a transition would
// look like a replay.
void Animator::Take(LayerRun& run, const AnimatorStateTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        if (bound_->parameters()[static_cast<size_t>(c.parameter)].type == ParamType::Trigger) {
            values_[static_cast<size_t>(c.parameter)].b = false;
        }
    }
    run.state = t.destinationState;
    run.normalizedTime = t.offset;
    run.includeStart = true;
}

void Animator::Evaluate(float deltaTime) {
    if (!Bind()) return;
    // A negative step or speed counts as 0. The layers are still stepped then, so condition
    // transitions are taken and events due at an entry time fire.
    const double seconds = static_cast<double>(std::max(0.0f, deltaTime)) * std::max(0.0f, speed);
    const Ref<Animator> self(this);  // an event may destroy this animator
    const std::uint32_t binding = bindCount_;
    for (size_t i = 0; i < layers_.size(); ++i) {
        if (!StepLayer(i, seconds, self, binding)) return;
    }
}

bool Animator::StepLayer(size_t index, double seconds, const Ref<Animator>& self, std::uint32_t binding) {
    const AnimatorControllerLayer& layer = bound_->layers()[index];
    // Checked once per evaluation, before time moves; later switches in the same step come only
    // from exit times.
    if (const AnimatorStateTransition* t = FindConditionTransition(layer, layers_[index])) {
        Take(layers_[index], *t);
    }

    for (int switches = 0;; ++switches) {
        LayerRun& run = layers_[index];
        const AnimatorState& state = layer.states[static_cast<size_t>(run.state)];
        const double rate = state.speed / state.length;  // normalised time per second
        const double from = run.normalizedTime;
        const double to = from + seconds * rate;
        double end = to;
        // After the eighth switch no further exit is looked for, so the state reached simply uses
        // up the remaining time and the loop ends.
        const AnimatorStateTransition* exit =
            switches < kMaxSwitchesPerStep ? FindExitTransition(layer, run, from, to, end) : nullptr;
        // Cleared before the events fire, because a Play made in a callback sets it again and
        // clearing it afterwards would lose that.
        const bool includeStart = std::exchange(run.includeStart, false);

        const EventsOutcome outcome = FireEvents(state, index, from, end, includeStart, self, binding);
        if (outcome == EventsOutcome::Gone) return false;
        // Play from an event: the old state stops at that event, the new one starts next evaluation.
        if (outcome == EventsOutcome::Replayed) return true;
        LayerRun& after = layers_[index];
        // FireEvents leaves the time at the last event fired, so the real end of the step is
        // written here.
        after.normalizedTime = end;
        if (!exit) return true;
        // At 0.5 passes per second, a 1 s step from 0.5 that exits at 0.75 has used 0.25 / 0.5 =
        // 0.5 s and leaves 0.5 s for the destination. The rate is above 0 here, since an exit is
        // found only if time advanced.
        seconds = std::max(0.0, seconds - (end - from) / rate);
        Take(after, *exit);
    }
}

Animator::EventsOutcome Animator::FireEvents(const AnimatorState& state, size_t layer, double from, double to,
                                             bool includeStart, const Ref<Animator>& self,
                                             std::uint32_t binding) {
    if (state.events.empty()) return EventsOutcome::Done;
    const std::uint32_t plays = layers_[layer].plays;
    EventsOutcome outcome = EventsOutcome::Done;
    const double length = state.length;
    // The start is exclusive and the end inclusive, so an event on the border of two steps fires
    // once, in the first.
    auto due = [&](double point) { return (point > from || (includeStart && point == from)) && point <= to; };
    auto fire = [&](const AnimationEvent& ev, double point) {
        // Copies: the controller may be released by the callback.
        const std::string function = ev.functionName;
        const MessageArg argument = ev.argument;
        // Lets the callback read the time of its own event through GetCurrentAnimatorStateInfo,
        // not the start of the step.
        layers_[layer].normalizedTime = point;
        try {
            gameObject()->SendMessage(function, argument);
        } catch (const std::exception& e) {
            Log::Error(Who() + ": animation event " + Quoted(function) + " failed: " + e.what());
        }
        // `self` is tested first: if the animator was destroyed, no member may be touched, and
        // StillBound reads members.
        if (!self || !StillBound(binding)) {
            outcome = EventsOutcome::Gone;
        } else if (layers_[layer].plays != plays) {
            outcome = EventsOutcome::Replayed;
        }
        return outcome == EventsOutcome::Done;
    };

    if (!state.loop) {
        // The clip holds at its end: nothing lies beyond 1.
        from = std::min(from, 1.0);
        // A step from 1.2 to 1.5 becomes 1 to 1, so an event at the very end does not fire again
        // while the state holds.
        to = std::min(to, 1.0);
        for (const AnimationEvent& ev : state.events) {
            const double point = ev.time / length;
            if (due(point) && !fire(ev, point)) return outcome;
        }
        return outcome;
    }
    const double lastPass = std::floor(to);
    // A step from 0.9 to 2.2 visits passes 0, 1 and 2; an event at half length has points 0.5, 1.5
    // and 2.5, of which only 1.5 is due.
    const double firstPass = std::max(std::floor(from), lastPass - kMaxEventPassesPerStep);
    for (double pass = firstPass; pass <= lastPass; ++pass) {
        for (const AnimationEvent& ev : state.events) {
            const double point = pass + ev.time / length;
            if (due(point) && !fire(ev, point)) return outcome;
        }
    }
    return outcome;
}

}  // namespace engine

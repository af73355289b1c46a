/*
 * Builds an AnimatorController from JSON and refuses content the animator could not run. Parse
 * reads the parameters first, then each layer with its states before its transitions, because
 * conditions and transitions name earlier items and are stored as indices into those lists. Each
 * helper fills one item and returns false at the first problem, with a message that says where it
 * lies; Parse then returns null and drops what was built. These checks are what allow Animator to
 * index states and parameters without testing the range, and to divide by a state's length.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/core/TextFormat.h"
#include "engine/data/Json.h"

namespace engine {

namespace {

using data::Json;

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Member readers: an absent or null member keeps `out`; a present one of the wrong type fails with a message
// naming the member. The caller puts the location in front.
bool ReadBool(const Json& obj, const char* member, bool& out, std::string& error) {
    auto it = obj.find(member);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_boolean()) {
        error = Quoted(member) + " must be true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

// Accepts integers as well as fractions and refuses values that are not finite as a float. `out`
// is written before that test, so it means something only when the result is true.
bool IsFloat(const Json& value, float& out) {
    if (!value.is_number()) return false;
    out = value.get<float>();
    return std::isfinite(out);
}

bool ReadFloat(const Json& obj, const char* member, float& out, std::string& error) {
    auto it = obj.find(member);
    if (it == obj.end() || it->is_null()) return true;
    if (!IsFloat(*it, out)) {
        error = Quoted(member) + " must be a number";
        return false;
    }
    return true;
}

// Accepts only integers within the range of int; a value held as floating point is refused even if
// it is whole.
bool IsInt(const Json& value, int& out) {
    // Unsigned values are handled first: read as a signed 64-bit number, 18446744073709551615
    // would turn into -1 and pass the range check below.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT_MAX)) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (!value.is_number_integer()) return false;
    const auto v = value.get<std::int64_t>();
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// An absent member is an error only if `required`, but an empty text is refused either way, so
// callers can take an empty result to mean that the member was absent.
bool ReadText(const Json& obj, const char* member, std::string& out, bool required, std::string& error) {
    auto it = obj.find(member);
    if (it == obj.end() || it->is_null()) {
        if (!required) return true;
        error = Quoted(member) + " is missing";
        return false;
    }
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
        error = Quoted(member) + " must be a non-empty text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// An optional array member: `out` is null when absent.
bool ReadArray(const Json& obj, const char* member, const Json*& out, std::string& error) {
    // Reset first, so the caller can tell an absent array (null) from an empty one. The pointer
    // refers into `obj` and is valid only as long as that document lives.
    out = nullptr;
    auto it = obj.find(member);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_array()) {
        error = Quoted(member) + " must be an array";
        return false;
    }
    out = &*it;
    return true;
}

// Returns false so that a parser can report and leave in one statement.
bool Fail(std::string& error, const std::string& where, const std::string& what) {
    error = where + ": " + what;
    return false;
}

std::string_view TypeName(AnimatorControllerParameterType type) {
    switch (type) {
        case AnimatorControllerParameterType::Float:
            return "float";
        case AnimatorControllerParameterType::Int:
            return "int";
        case AnimatorControllerParameterType::Bool:
            return "bool";
        case AnimatorControllerParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

// Errors are placed by `where`, the position in the array, until the name is known, and by name
// from then on. Duplicate names are left to the caller, which has the list.
bool ParseParameter(const Json& item, const std::string& where, AnimatorControllerParameter& p,
                    std::string& error) {
    if (!item.is_object()) return Fail(error, where, "must be an object");
    std::string e;
    std::string type;
    if (!ReadText(item, "name", p.name, true, e) || !ReadText(item, "type", type, true, e)) {
        return Fail(error, where, e);
    }
    const std::string at = "parameter " + Quoted(p.name);
    if (type == "bool")
        p.type = AnimatorControllerParameterType::Bool;
    else if (type == "trigger")
        p.type = AnimatorControllerParameterType::Trigger;
    else if (type == "float")
        p.type = AnimatorControllerParameterType::Float;
    else if (type == "int")
        p.type = AnimatorControllerParameterType::Int;
    else
        return Fail(error, at, "unknown type " + Quoted(type) + " (bool, trigger, float or int)");

    auto it = item.find("default");
    // Without a default the value already in `p` stays.
    if (it == item.end() || it->is_null()) return true;
    bool ok = true;
    switch (p.type) {
        case AnimatorControllerParameterType::Bool:
        // A trigger shares the bool default, so it can start out set.
        case AnimatorControllerParameterType::Trigger:
            ok = it->is_boolean();
            if (ok) p.defaultBool = it->get<bool>();
            break;
        case AnimatorControllerParameterType::Float:
            ok = IsFloat(*it, p.defaultFloat);
            break;
        case AnimatorControllerParameterType::Int:
            // An int parameter refuses 1.5 here, whereas a float parameter accepts 2.
            ok = IsInt(*it, p.defaultInt);
            break;
    }
    if (!ok)
        return Fail(error, at,
                    "\"default\" must be of the parameter's type (" + std::string(TypeName(p.type)) + ")");
    return true;
}

// `state` must already have its final length, as the event time is checked against it.
bool ParseEvent(const Json& item, const std::string& where, const AnimatorState& state, AnimationEvent& ev,
                std::string& error) {
    if (!item.is_object()) return Fail(error, where, "must be an object");
    std::string e;
    auto time = item.find("time");
    // Unlike the optional members, a null time is an error here, since IsFloat refuses it.
    if (time == item.end() || !IsFloat(*time, ev.time))
        return Fail(error, where, "\"time\" must be a number");
    // Both ends are allowed: an event at 0 fires on entering the state, one at the full length
    // when the pass completes.
    if (ev.time < 0 || ev.time > state.length) {
        return Fail(error, where,
                    "\"time\" " + FormatFloat(ev.time) + " is outside the state's length " +
                        FormatFloat(state.length));
    }
    if (!ReadText(item, "function", ev.functionName, true, e)) return Fail(error, where, e);

    // Counts the parameters present, where null counts as absent. Each one overwrites the
    // argument, which does no harm because more than one is refused at the end.
    int given = 0;
    if (auto it = item.find("stringParameter"); it != item.end() && !it->is_null()) {
        ++given;
        if (!it->is_string()) return Fail(error, where, "\"stringParameter\" must be a text");
        ev.argument = it->get<std::string>();
    }
    if (auto it = item.find("intParameter"); it != item.end() && !it->is_null()) {
        ++given;
        int v = 0;
        if (!IsInt(*it, v)) return Fail(error, where, "\"intParameter\" must be an integer");
        ev.argument = v;
    }
    if (auto it = item.find("floatParameter"); it != item.end() && !it->is_null()) {
        ++given;
        float v = 0;
        if (!IsFloat(*it, v)) return Fail(error, where, "\"floatParameter\" must be a number");
        ev.argument = v;
    }
    if (given > 1) return Fail(error, where, "an event takes at most one parameter");
    return true;
}

// Reads the scalar members before the events, whose times are checked against the length.
bool ParseState(const Json& item, const std::string& layerWhere, size_t index, AnimatorState& s,
                std::string& error) {
    const std::string where = layerWhere + ", state " + std::to_string(index + 1);
    if (!item.is_object()) return Fail(error, where, "must be an object");
    std::string e;
    if (!ReadText(item, "name", s.name, true, e)) return Fail(error, where, e);
    const std::string at = layerWhere + ", state " + Quoted(s.name);
    // A state with this name could never be the source of a transition, because ParseTransition
    // takes the name to mean any state.
    if (s.name == AnimatorController::kAnyState) return Fail(error, at, "the name is reserved");
    if (!ReadFloat(item, "length", s.length, e) || !ReadBool(item, "loop", s.loop, e) ||
        !ReadFloat(item, "speed", s.speed, e)) {
        return Fail(error, at, e);
    }
    // StepLayer and FireEvents divide by the length, so 0 must not get through. The check also
    // covers a length that was not given.
    if (!(s.length > 0)) return Fail(error, at, "\"length\" must be above 0");
    // 0 is allowed and keeps the state at its entry time; a negative speed would run time
    // backwards, while the search for exits and events only looks forward.
    if (s.speed < 0) return Fail(error, at, "\"speed\" must not be negative");

    const Json* events = nullptr;
    if (!ReadArray(item, "events", events, e)) return Fail(error, at, e);
    if (events) {
        for (size_t i = 0; i < events->size(); ++i) {
            AnimationEvent ev;
            if (!ParseEvent((*events)[i], at + ", event " + std::to_string(i + 1), s, ev, error))
                return false;
            s.events.push_back(std::move(ev));
        }
        // FireEvents goes through the list in order and relies on it being sorted by time. The
        // stable sort keeps events with equal times in the order of the content.
        std::stable_sort(s.events.begin(), s.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    return true;
}

// The parameters must be complete in `controller` before this runs, since the name is turned into
// an index here.
bool ParseCondition(const Json& item, const std::string& where, const AnimatorController& controller,
                    AnimatorCondition& c, std::string& error) {
    if (!item.is_object()) return Fail(error, where, "must be an object");
    std::string e, name, mode;
    if (!ReadText(item, "parameter", name, true, e) || !ReadText(item, "mode", mode, true, e)) {
        return Fail(error, where, e);
    }
    c.parameter = controller.FindParameter(name);
    if (c.parameter < 0) return Fail(error, where, "unknown parameter " + Quoted(name));
    const auto type = controller.parameters()[static_cast<size_t>(c.parameter)].type;
    using T = AnimatorControllerParameterType;
    using M = AnimatorConditionMode;
    // Whether the mode fits the parameter's type: `if` takes bools and triggers, `ifNot` only
    // bools, the order modes take floats and ints, and the equality modes only ints.
    // ConditionsHold relies on this when it picks the field of the value to read.
    bool applies = false;
    if (mode == "if") {
        c.mode = M::If;
        applies = type == T::Bool || type == T::Trigger;
    } else if (mode == "ifNot") {
        c.mode = M::IfNot;
        applies = type == T::Bool;
    } else if (mode == "greater" || mode == "less") {
        c.mode = mode == "greater" ? M::Greater : M::Less;
        applies = type == T::Float || type == T::Int;
    } else if (mode == "equals" || mode == "notEqual") {
        c.mode = mode == "equals" ? M::Equals : M::NotEqual;
        applies = type == T::Int;
    } else {
        return Fail(error, where,
                    "unknown mode " + Quoted(mode) + " (if, ifNot, greater, less, equals, notEqual)");
    }
    if (!applies) {
        return Fail(error, where,
                    "mode " + Quoted(mode) + " does not apply to the " + std::string(TypeName(type)) +
                        " parameter " + Quoted(name));
    }
    // These two modes read only the bool value, so a threshold is neither needed nor looked at.
    if (c.mode == M::If || c.mode == M::IfNot) return true;
    auto it = item.find("threshold");
    if (it == item.end()) return Fail(error, where, "\"threshold\" is missing");
    // Equality is tested on integers, so a fraction such as 2.5 is refused here, while `greater`
    // and `less` accept it even for an int parameter.
    if (c.mode == M::Equals || c.mode == M::NotEqual) {
        int v = 0;
        if (!IsInt(*it, v)) return Fail(error, where, "\"threshold\" must be an integer");
        c.threshold = static_cast<float>(v);
    } else if (!IsFloat(*it, c.threshold)) {
        return Fail(error, where, "\"threshold\" must be a number");
    }
    return true;
}

// Needs every state of the layer to be present already, as both ends are looked up by name. The
// finished transition is stored with its source, or in the layer's own list when it starts from
// any state.
bool ParseTransition(const Json& item, const std::string& where, const AnimatorController& controller,
                     AnimatorControllerLayer& layer, std::string& error) {
    if (!item.is_object()) return Fail(error, where, "must be an object");
    std::string e, from, to;
    if (!ReadText(item, "from", from, true, e) || !ReadText(item, "to", to, true, e))
        return Fail(error, where, e);
    const std::string at = where + " (" + Quoted(from) + " to " + Quoted(to) + ")";

    AnimatorStateTransition t;
    const bool fromAny = from == AnimatorController::kAnyState;
    // -1 stands for any state here and must not be used as an index, so `fromAny` is tested before
    // `source` below.
    const int source = fromAny ? -1 : layer.FindState(from);
    if (!fromAny && source < 0) return Fail(error, at, "unknown state " + Quoted(from));
    t.destinationState = layer.FindState(to);
    if (t.destinationState < 0) return Fail(error, at, "unknown state " + Quoted(to));

    if (!ReadBool(item, "hasExitTime", t.hasExitTime, e) || !ReadFloat(item, "exitTime", t.exitTime, e) ||
        !ReadFloat(item, "duration", t.duration, e) || !ReadFloat(item, "offset", t.offset, e) ||
        !ReadBool(item, "canTransitionToSelf", t.canTransitionToSelf, e)) {
        return Fail(error, at, e);
    }
    // An exit time of 1 or more is valid and means a single exit after that many passes: 2.5
    // leaves halfway through the third.
    if (t.exitTime < 0) return Fail(error, at, "\"exitTime\" must not be negative");
    if (t.duration < 0) return Fail(error, at, "\"duration\" must not be negative");
    if (t.offset < 0) return Fail(error, at, "\"offset\" must not be negative");

    const Json* conditions = nullptr;
    if (!ReadArray(item, "conditions", conditions, e)) return Fail(error, at, e);
    if (conditions) {
        for (size_t i = 0; i < conditions->size(); ++i) {
            AnimatorCondition c;
            if (!ParseCondition((*conditions)[i], at + ", condition " + std::to_string(i + 1), controller, c,
                                error)) {
                return false;
            }
            t.conditions.push_back(c);
        }
    }
    // An empty condition list counts as holding, so without an exit time either, the transition
    // would be taken at every evaluation of its source state.
    if (t.conditions.empty() && !t.hasExitTime) return Fail(error, at, "needs a condition or an exit time");

    // Appending keeps the order of the content, which decides between transitions whose conditions
    // hold at the same moment.
    auto& list = fromAny ? layer.anyStateTransitions : layer.states[static_cast<size_t>(source)].transitions;
    list.push_back(std::move(t));
    return true;
}

// Reads in the order the lookups need: all states first, then the default state and the
// transitions, so a transition may name a state declared further down.
bool ParseLayer(const Json& item, size_t index, const AnimatorController& controller,
                AnimatorControllerLayer& layer, std::string& error) {
    std::string where = "layer " + std::to_string(index + 1);
    if (!item.is_object()) return Fail(error, where, "must be an object");
    std::string e;
    // Set before reading, because an absent name leaves it as it is: the first layer becomes "Base
    // Layer", the second "Layer 2".
    layer.name = index == 0 ? "Base Layer" : "Layer " + std::to_string(index + 1);
    if (!ReadText(item, "name", layer.name, false, e)) return Fail(error, where, e);
    where = "layer " + Quoted(layer.name);

    const Json* states = nullptr;
    if (!ReadArray(item, "states", states, e)) return Fail(error, where, e);
    // A layer needs at least one state, since Animator reads the current state of each layer
    // without checking that there is one.
    if (!states || states->empty()) return Fail(error, where, "\"states\" must be a non-empty array");
    for (size_t i = 0; i < states->size(); ++i) {
        AnimatorState s;
        if (!ParseState((*states)[i], where, i, s, error)) return false;
        // Checked before the state is added, or it would find itself. Names must be unique because
        // FindState returns only the first match.
        if (layer.FindState(s.name) >= 0)
            return Fail(error, where, "state " + Quoted(s.name) + " declared twice");
        layer.states.push_back(std::move(s));
    }

    std::string defaultState;
    if (!ReadText(item, "defaultState", defaultState, false, e)) return Fail(error, where, e);
    // Empty means the member was absent, as ReadText refuses an empty text; the layer then keeps
    // its initial index.
    if (!defaultState.empty()) {
        layer.defaultState = layer.FindState(defaultState);
        if (layer.defaultState < 0)
            return Fail(error, where, "unknown default state " + Quoted(defaultState));
    }

    const Json* transitions = nullptr;
    if (!ReadArray(item, "transitions", transitions, e)) return Fail(error, where, e);
    if (transitions) {
        for (size_t i = 0; i < transitions->size(); ++i) {
            if (!ParseTransition((*transitions)[i], where + ", transition " + std::to_string(i + 1),
                                 controller, layer, error)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Returns the position in `states`, or -1 if there is none. Transitions and Animator store this
// position, so the states must not be reordered after parsing.
int AnimatorControllerLayer::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == stateName) return static_cast<int>(i);
    }
    return -1;
}

// Returns the position in the parameter list, or -1. Animator uses the same position for its own
// values. The search is linear and compares case exactly.
int AnimatorController::FindParameter(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters_.size(); ++i) {
        if (parameters_[i].name == parameterName) return static_cast<int>(i);
    }
    return -1;
}

// Returns the complete controller, or null with `error` set. `fallbackName` is used only if the
// document has no name; a name that is present but empty is an error.
std::unique_ptr<AnimatorController> AnimatorController::Parse(std::string_view json,
                                                              std::string_view fallbackName,
                                                              std::string& error) {
    auto parsed = data::ParseJson(json);
    if (!parsed.ok()) {
        error = "Animator controller is not valid JSON: " + parsed.error;
        return nullptr;
    }
    // A reference into `parsed`, which therefore has to outlive all the reading below, including
    // the array pointers.
    const Json& doc = *parsed.value;
    if (!doc.is_object()) {
        error = "Animator controller must be a JSON object";
        return nullptr;
    }
    std::string name(fallbackName);
    if (!ReadText(doc, "name", name, false, error)) return nullptr;
    std::unique_ptr<AnimatorController> controller(new AnimatorController(name));

    const Json* parameters = nullptr;
    // The parameters have to be stored before any layer is parsed, because ParseCondition looks
    // them up in this controller.
    if (!ReadArray(doc, "parameters", parameters, error)) return nullptr;
    if (parameters) {
        for (size_t i = 0; i < parameters->size(); ++i) {
            AnimatorControllerParameter p;
            if (!ParseParameter((*parameters)[i], "parameter " + std::to_string(i + 1), p, error))
                return nullptr;
            // Tested before adding, so that the parameter does not match itself.
            if (controller->FindParameter(p.name) >= 0) {
                Fail(error, "parameter " + Quoted(p.name), "declared twice");
                return nullptr;
            }
            controller->parameters_.push_back(std::move(p));
        }
    }

    const Json* layers = nullptr;
    if (!ReadArray(doc, "layers", layers, error)) return nullptr;
    // An absent and an empty list get the same message; a controller has at least one layer.
    if (!layers || layers->empty()) {
        error = "\"layers\" must be a non-empty array";
        return nullptr;
    }
    for (size_t i = 0; i < layers->size(); ++i) {
        AnimatorControllerLayer layer;
        if (!ParseLayer((*layers)[i], i, *controller, layer, error)) return nullptr;
        // Default names take part as well: if the first layer is called "Layer 2" and the second
        // has no name, they clash.
        for (const auto& other : controller->layers_) {
            if (other.name == layer.name) {
                Fail(error, "layer " + Quoted(layer.name), "declared twice");
                return nullptr;
            }
        }
        controller->layers_.push_back(std::move(layer));
    }
    return controller;
}

// The asset key serves as the controller's name when the document gives none. Failure is passed on
// as null with `error` filled in by Parse.
std::unique_ptr<Asset> LoadAnimatorControllerAsset(std::string_view bytes, const std::string& key,
                                                   std::string& error) {
    return AnimatorController::Parse(bytes, key, error);
}

}  // namespace engine

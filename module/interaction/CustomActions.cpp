/*
 * Parses an embedded JSON text into an owned tree of maps, actions and bindings, links each action
 * to the bindings that name it, and answers button queries by following those links to the current
 * mouse input. Parsing and linking happen once, in the constructor. After that `actions_`, the
 * `m_Main` pointers and the binding pointers all refer to elements inside the tree's vectors, so
 * those vectors must not be resized. Actions start disabled and report no presses until they are
 * enabled. After a failed parse or a `Dispose` the set is null, and the methods here do nothing or
 * return empty results.
 */
#include "module/interaction/CustomActions.h"

#include <algorithm>
#include <utility>

#include "engine/data/Record.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"

const char* const CustomActions::kJson = R"({
    "name": "CustomActions",
    "maps": [
        {
            "name": "Main",
            "id": "c606da15-dcd7-4108-82a3-74e8afe84811",
            "actions": [
                {
                    "name": "Move",
                    "type": "Button",
                    "id": "35c25af0-d47d-4699-9efd-def0c36169d1",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                }
            ],
            "bindings": [
                {
                    "name": "",
                    "id": "badecba0-4f95-4436-8839-468814b2f0cd",
                    "path": "<Mouse>/leftButton",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Move",
                    "isComposite": false,
                    "isPartOfComposite": false
                }
            ]
        }
    ],
    "controlSchemes": []
})";

namespace {

// The mouse button a binding path names, or -1.
int MouseButton(std::string_view path) {
    if (path == "<Mouse>/leftButton") return 0;
    if (path == "<Mouse>/rightButton") return 1;
    if (path == "<Mouse>/middleButton") return 2;
    return -1;
}

// `test` is a pointer to one of the Input button queries, so the three public queries share this
// loop and differ only in the function they pass. One matching binding is enough, and a disabled
// action is false whatever the mouse does.
template <class Test>
bool AnyButton(const CustomActions::InputAction& action, Test test) {
    if (!action.enabled) return false;
    const engine::Input& input = engine::Input::Current();
    for (const auto* binding : action.bindings) {
        const int button = MouseButton(binding->path);
        // The range check comes first, so that the -1 of an unrecognised path never reaches the
        // input query.
        if (button >= 0 && (input.*test)(button)) return true;
    }
    return false;
}

}  // namespace

bool CustomActions::InputAction::IsPressed() const {
    return AnyButton(*this, &engine::Input::GetMouseButton);
}

bool CustomActions::InputAction::WasPressedThisFrame() const {
    return AnyButton(*this, &engine::Input::GetMouseButtonDown);
}

bool CustomActions::InputAction::WasReleasedThisFrame() const {
    return AnyButton(*this, &engine::Input::GetMouseButtonUp);
}

// Matches the name or the id exactly and returns the first hit. The pointer leads into `actions`,
// so it lasts only as long as that vector's elements stay in place.
CustomActions::InputAction* CustomActions::InputActionMap::FindAction(std::string_view nameOrId) {
    for (auto& action : actions) {
        if (action.name == nameOrId || action.id == nameOrId) return &action;
    }
    return nullptr;
}

void CustomActions::InputActionMap::Enable() {
    for (auto& action : actions) action.enabled = true;
}

void CustomActions::InputActionMap::Disable() {
    for (auto& action : actions) action.enabled = false;
}

// One enabled action is enough for the map to count as enabled; a map without actions never does.
bool CustomActions::InputActionMap::enabled() const {
    return std::any_of(actions.begin(), actions.end(), [](const InputAction& a) { return a.enabled; });
}

CustomActions::CustomActions() {
    auto read = engine::data::ReadJson<InputActionAsset>(kJson);
    if (!read.ok()) {
        engine::Log::Error("CustomActions: the embedded input actions do not parse: " + read.error);
        return;
    }
    // The tree gets its final place on the heap before any address in it is taken by the loops
    // below.
    asset = std::make_unique<InputActionAsset>(std::move(read.value));
    for (auto& map : asset->maps) {
        for (auto& action : map.actions) {
            for (const auto& binding : map.bindings) {
                // A binding may refer to its action by name or by id, and is looked for only
                // within the action's own map. Here the single binding says "Move", so that action
                // ends up with one pointer, to the left-button binding.
                if (binding.action == action.name || binding.action == action.id)
                    action.bindings.push_back(&binding);
            }
            actions_.push_back(&action);
        }
    }
    auto main = std::find_if(asset->maps.begin(), asset->maps.end(),
                             [](const InputActionMap& m) { return m.name == "Main"; });
    if (main != asset->maps.end()) {
        m_Main = &*main;
        m_Main_Move = m_Main->FindAction("Move");
    }
}

CustomActions::~CustomActions() {
    Dispose();
}

// The raw pointers are dropped before the tree they point into is destroyed. A second call finds
// everything already empty, which is why the destructor can call this after an explicit `Dispose`.
void CustomActions::Dispose() {
    actions_.clear();
    m_Main = nullptr;
    m_Main_Move = nullptr;
    asset.reset();
}

std::optional<CustomActions::InputBinding> CustomActions::bindingMask() const {
    return asset ? asset->bindingMask : std::nullopt;
}

void CustomActions::setBindingMask(std::optional<InputBinding> mask) {
    if (asset) asset->bindingMask = std::move(mask);
}

std::optional<std::vector<std::string>> CustomActions::devices() const {
    return asset ? asset->devices : std::nullopt;
}

void CustomActions::setDevices(std::optional<std::vector<std::string>> devices) {
    if (asset) asset->devices = std::move(devices);
}

const std::vector<CustomActions::InputControlScheme>& CustomActions::controlSchemes() const {
    // The method returns a reference, so the case without a set needs an empty list that outlives
    // the call.
    static const std::vector<InputControlScheme> none;
    return asset ? asset->controlSchemes : none;
}

// Compares addresses, not names: a copy of an action is not contained.
bool CustomActions::Contains(const InputAction* action) const {
    return action && std::find(actions_.begin(), actions_.end(), action) != actions_.end();
}

// Searches in map order, so a name used in two maps gives the action of the earlier map.
CustomActions::InputAction* CustomActions::FindAction(std::string_view nameOrId) const {
    for (InputAction* action : actions_) {
        if (action->name == nameOrId || action->id == nameOrId) return action;
    }
    return nullptr;
}

void CustomActions::Enable() {
    if (!asset) return;
    for (auto& map : asset->maps) map.Enable();
}

void CustomActions::Disable() {
    if (!asset) return;
    for (auto& map : asset->maps) map.Disable();
}

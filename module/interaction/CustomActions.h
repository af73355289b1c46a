#pragma once
// The one-action input definition: map "Main" with the button action "Move" bound to the left mouse
// button, built from its embedded JSON text. The set (`asset`) owns the map and the action; `m_Main` and
// `m_Main_Move` point into it until `Dispose`. Binding mask, devices, control schemes and enumeration go to
// the set. An enabled action reads its mouse-button bindings from the current input.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/RecordFields.h"

class CustomActions {
public:
    struct InputBinding {
        std::string name;
        std::string id;
        std::string path;
        std::string interactions;
        std::string processors;
        std::string groups;
        std::string action;
        bool isComposite = false;
        bool isPartOfComposite = false;
        ENGINE_FIELDS(name, id, path, interactions, processors, groups, action, isComposite,
                      isPartOfComposite)
    };

    struct InputAction {
        std::string name;
        std::string type;
        std::string id;
        std::string expectedControlType;
        std::string processors;
        std::string interactions;
        bool initialStateCheck = false;
        ENGINE_FIELDS(name, type, id, expectedControlType, processors, interactions, initialStateCheck)

        bool enabled = false;
        // The bindings of this action, filled when the set is built.
        std::vector<const InputBinding*> bindings;

        bool IsPressed() const;
        bool WasPressedThisFrame() const;
        bool WasReleasedThisFrame() const;
    };

    struct InputActionMap {
        std::string name;
        std::string id;
        std::vector<InputAction> actions;
        std::vector<InputBinding> bindings;
        ENGINE_FIELDS(name, id, actions, bindings)

        InputAction* FindAction(std::string_view nameOrId);
        void Enable();
        void Disable();
        bool enabled() const;
    };

    struct InputControlScheme {
        std::string name;
        std::string bindingGroup;
        ENGINE_FIELDS(name, bindingGroup)
    };

    struct InputActionAsset {
        std::string name;
        std::vector<InputActionMap> maps;
        std::vector<InputControlScheme> controlSchemes;
        ENGINE_FIELDS(name, maps, controlSchemes)

        std::optional<InputBinding> bindingMask;
        std::optional<std::vector<std::string>> devices;
    };

    static const char* const kJson;

    CustomActions();
    ~CustomActions();
    CustomActions(const CustomActions&) = delete;
    CustomActions& operator=(const CustomActions&) = delete;

    // Destroys the set; the map and action pointers become null.
    void Dispose();

    std::unique_ptr<InputActionAsset> asset;
    InputActionMap* m_Main = nullptr;
    InputAction* m_Main_Move = nullptr;

    std::optional<InputBinding> bindingMask() const;
    void setBindingMask(std::optional<InputBinding> mask);
    std::optional<std::vector<std::string>> devices() const;
    void setDevices(std::optional<std::vector<std::string>> devices);
    const std::vector<InputControlScheme>& controlSchemes() const;

    bool Contains(const InputAction* action) const;
    // Every action of every map, in order.
    std::vector<InputAction*>::const_iterator begin() const { return actions_.begin(); }
    std::vector<InputAction*>::const_iterator end() const { return actions_.end(); }
    InputAction* FindAction(std::string_view nameOrId) const;

    void Enable();
    void Disable();

private:
    std::vector<InputAction*> actions_;
};

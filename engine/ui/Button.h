#pragma once
// A pressable control. A press (Press, what the pointer does on a click) reaches the persistent calls
// bound in the scene data and then the `onClick` listeners, only while the button is interactable, its
// object active and the component enabled; a canvas group above it that is not interactable (up to one
// that ignores its parents) makes it not interactable.
//
// A click on it arrives through the pointer pipeline, with the event system as its UI raycaster
// (EventSystem.h).
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine {

class Button : public Component {
    ENGINE_COMPONENT(Button, Component)

public:
    static void Describe(TypeBuilder<Button>& t);

    bool interactable = true;
    Event<> onClick;
    // Persistent calls (see PersistentCalls.h).
    std::vector<Ref<GameObject>> onClickTargets;
    std::vector<std::string> onClickMethods;
    std::vector<std::string> onClickArguments;

    bool IsInteractable() const;
    // Returns false (and calls nothing) when the button cannot be pressed now.
    bool Press();
    // Calls the persistent calls and the listeners whatever the button's state.
    void InvokeOnClick();
};

}  // namespace engine

/*
 * Decides whether a button accepts a press and, if so, runs its two sets of click handlers. Press
 * does the checks and InvokeOnClick the calling.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PersistentCalls.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Button)

void Button::Describe(TypeBuilder<Button>& t) {
    t.Field("interactable", &Button::interactable)
        .Field("onClickTargets", &Button::onClickTargets)
        .Field("onClickMethods", &Button::onClickMethods)
        .Field("onClickArguments", &Button::onClickArguments)
        .Method("Press", &Button::Press);
}

bool Button::IsInteractable() const {
    if (!interactable) return false;
    // The walk starts at the button's own object, so a group beside the button counts too.
    for (const GameObject* go = gameObject(); go; go = go->parentObject()) {
        bool ignoreParents = false;
        for (const CanvasGroup* group : go->GetComponents<CanvasGroup>()) {
            if (!group->enabled()) continue;
            if (!group->interactable) return false;
            ignoreParents = ignoreParents || group->ignoreParentGroups;
        }
        // Tested after the inner loop, so every enabled group on this object can still refuse
        // before the parents are skipped.
        if (ignoreParents) break;
    }
    return true;
}

bool Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return false;
    InvokeOnClick();
    return true;
}

void Button::InvokeOnClick() {
    InvokePersistentCalls(onClickTargets, onClickMethods, onClickArguments);
    onClick.Invoke();
}

}  // namespace engine

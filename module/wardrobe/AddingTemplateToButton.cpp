/*
 * Connects a button to the accessories controller by writing a template into the controller's
 * `CurrObj`; nothing is spawned here. Awake resolves the button and the controller once, and the
 * tap listener, UpdatingTemplate and EmptyTemplate all go through that stored controller
 * reference. When no controller was found, each of them quietly does nothing.
 */
#include "module/wardrobe/AddingTemplateToButton.h"

#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "module/wardrobe/CharacterAccessoriesController.h"

ENGINE_REGISTER_COMPONENT(AddingTemplateToButton)

using Self = AddingTemplateToButton;

namespace {

// The button's own scene's controller first: at wake-up both content scenes may be loaded and active.
CharacterAccessoriesController* FindController(const engine::GameObject& button) {
    // Only root objects are checked by name, and a match without the controller component does not
    // end the search. The world-wide lookup below runs when the button has no scene or its scene
    // yields no controller.
    if (engine::Scene* own = button.scene()) {
        for (engine::GameObject* root : own->GetRootGameObjects()) {
            if (root->name() != "FittingRoomController") continue;
            if (auto* found = root->GetComponent<CharacterAccessoriesController>()) return found;
        }
    }
    engine::GameObject* wardrobe = button.world().Find("FittingRoomController");
    return wardrobe ? wardrobe->GetComponent<CharacterAccessoriesController>() : nullptr;
}

}  // namespace

void AddingTemplateToButton::Describe(engine::TypeBuilder<AddingTemplateToButton>& t) {
    t.Field("TargetObj", &Self::TargetObj)
        .Field("_isEmpty", &Self::_isEmpty)
        .Method("UpdatingTemplate", &Self::UpdatingTemplate)
        .Method("EmptyTemplate", &Self::EmptyTemplate);
}

void AddingTemplateToButton::Awake() {
    currBtn = GetComponent<engine::Button>();
    CAC = FindController(*gameObject());
    // Comes after both lookups because EmptyTemplate still needs the controller on a button marked
    // empty.
    if (_isEmpty) return;
    if (engine::Button* own = currBtn.get()) {
        listener_ = own->onClick.AddListener([this] {
            // `TargetObj` is read at the tap, so a template assigned after Awake is the one
            // chosen.
            if (CAC) CAC->CurrObj = TargetObj;
        });
    }
}

void AddingTemplateToButton::OnDestroy() {
    // Removes only this component's own listener, which captures `this`. A `listener_` of -1 means
    // none was added, as on an empty button.
    if (engine::Button* own = currBtn.get(); own && listener_ >= 0) own->onClick.RemoveListener(listener_);
}

void AddingTemplateToButton::UpdatingTemplate(engine::ObjectTemplate* go) {
    if (CAC) CAC->CurrObj = go;
}

void AddingTemplateToButton::EmptyTemplate() {
    // Only the head can be emptied from a button; the other parts' tags are known but do nothing.
    if (gameObject()->CompareTag("Head") && CAC) CAC->ClearHead();
}

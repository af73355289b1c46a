/*
 * Start looks up the purchase panel's component by scene object name and hooks three click
 * handlers onto the button beside this component. A click copies the picture, the name and the
 * five codes into that component; nothing is bought here. The listener ids are kept so that
 * OnDestroy can detach exactly these handlers.
 */
#include "module/shop/ChangeConfirmationBG.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "module/shop/PurchasingCostumeController.h"

ENGINE_REGISTER_COMPONENT(ChangeConfirmationBG)

using Self = ChangeConfirmationBG;

void ChangeConfirmationBG::Describe(engine::TypeBuilder<ChangeConfirmationBG>& t) {
    t.Field("BG", &Self::BG)
        .Field("Name", &Self::Name)
        .Field("prod_id", &Self::prod_id)
        .Field("curr_value", &Self::curr_value)
        .Field("curr_type_id", &Self::curr_type_id)
        .Field("stat_id", &Self::stat_id)
        .Field("obtain_id", &Self::obtain_id)
        .Field("type", &Self::type);
}

void ChangeConfirmationBG::Start() {
    engine::GameObject* wardrobe = world().Find("FittingRoomController");
    purchasingCostumeController = wardrobe ? wardrobe->GetComponent<PurchasingCostumeController>() : nullptr;
    currBtn = GetComponent<engine::Button>();
    engine::Button* own = currBtn.get();
    if (!own) return;
    // Each handler reads the panel reference when it runs: the panel may go before the button.
    listeners_.push_back(own->onClick.AddListener([this] {
        if (purchasingCostumeController) purchasingCostumeController->ChangeBG(BG.get());
    }));
    listeners_.push_back(own->onClick.AddListener([this] {
        if (purchasingCostumeController) purchasingCostumeController->ChangeName(Name);
    }));
    // The codes are read from the fields at the click, not at Start, so later changes to them
    // count. The panel keeps them until its own AttemptToBuy sends them.
    listeners_.push_back(own->onClick.AddListener([this] {
        if (purchasingCostumeController) {
            purchasingCostumeController->UpdateEquipmentCode(prod_id, curr_value, curr_type_id, stat_id,
                                                             obtain_id);
        }
    }));
}

// The handlers capture a raw this, so one left on a button that outlives this component would run
// on a destroyed object.
void ChangeConfirmationBG::OnDestroy() {
    // Only its own handlers: the button may carry other components' too.
    if (engine::Button* own = currBtn.get()) {
        for (int id : listeners_) own->onClick.RemoveListener(id);
    }
    listeners_.clear();
}

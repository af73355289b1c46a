/*
 * Item buttons fill in the picture, title and five codes, and AttemptToBuy later sends those
 * stored codes with the purchase request. Start-up takes the wallet's record, needed for the
 * balance check, and collects the objects tagged "Purchasing" so that they can be told to check
 * again after a purchase. Showing and hiding fade the panel's CanvasGroup, and each first stops
 * the fade left by the other.
 */
#include "module/shop/PurchasingCostumeController.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Texture2D.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "module/shop/CheckUserItemList.h"
#include "module/shop/CurrentUserInformation.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"

ENGINE_REGISTER_COMPONENT(PurchasingCostumeController)

namespace {

using Self = PurchasingCostumeController;

// The caller can chain onto the returned tween, as HideConfirmationPanel does with OnComplete. The
// lambdas hold a pointer to the group, not a copy, so each step changes the live object.
engine::Tween Fade(engine::CanvasGroup& group, float to, float seconds) {
    engine::CanvasGroup* g = &group;  // the tween ends with its target
    return engine::tween::Alpha(
        group, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to, seconds);
}

}  // namespace

void PurchasingCostumeController::Describe(engine::TypeBuilder<PurchasingCostumeController>& t) {
    t.Field("ItemCode", &Self::ItemCode)
        .Field("ConfirmationPanel", &Self::ConfirmationPanel)
        .Field("currPic", &Self::currPic)
        .Field("Title", &Self::Title)
        .Field("button", &Self::button)
        .Field("product_id", &Self::product_id)
        .Field("currency_value", &Self::currency_value)
        .Field("currency_type_id", &Self::currency_type_id)
        .Field("status_id", &Self::status_id)
        .Field("obtains_id", &Self::obtains_id)
        .Method("OnGameInitialized", &Self::OnGameInitialized)
        .Method("ChangeName", &Self::ChangeName)
        .Method("ChangeBG", &Self::ChangeBG)
        .Method("UpdateItemCode", &Self::UpdateItemCode)
        .Method("ShowConfirmationPanel", &Self::ShowConfirmationPanel)
        .Method("HideConfirmationPanel", &Self::HideConfirmationPanel)
        .Method("AttemptToBuy", &Self::AttemptToBuy)
        .Method("CheckAgainAvailbility", &Self::CheckAgainAvailbility)
        .Method("Enabling", &Self::Enabling);
}

void PurchasingCostumeController::Start() {
    startCalled_ = true;
    initialising_ = StartCoroutine(OnGameInitialized());
}

void PurchasingCostumeController::OnEnable() {
    // An enable that comes before Start must not launch the start-up, or Start would launch a
    // second one.
    if (startCalled_ && !initialised_ && !initialising_.Running()) {
        initialising_ = StartCoroutine(OnGameInitialized());
    }
}

engine::Task PurchasingCostumeController::OnGameInitialized() {
    co_await engine::WaitForSeconds{kStartDelaySeconds};
    CUI = GetComponent<CurrentUserInformation>();
    // The wallet loads its profile at 1 s; should it still be on the way, wait for it.
    co_await engine::WaitUntil{[this] { return !CUI || CUI->UPD != nullptr; }};
    if (CUI) UPD2 = CUI->UPD;
    // Cleared first because this task can be run again, and a second pass would otherwise list
    // each object twice. Objects tagged after this point are not in the list.
    CUIL.clear();
    for (engine::GameObject* go : world().FindGameObjectsWithTag("Purchasing")) CUIL.emplace_back(go);
    initialised_ = true;
}

// Must run before AttemptToBuy, which sends whatever codes were stored last; before the first call
// those are the field values, 0 by default.
void PurchasingCostumeController::UpdateEquipmentCode(int prod_id, int curr_value, int curr_type_id,
                                                      int stat_id, int obtain_id) {
    product_id = prod_id;
    currency_value = curr_value;
    currency_type_id = curr_type_id;
    status_id = stat_id;
    obtains_id = obtain_id;
}

void PurchasingCostumeController::ChangeName(const std::string& name) {
    if (Title) Title->text = name;
}

// The picture may be null, since ChangeConfirmationBG passes on its reference unchecked; currPic
// is then left without a sprite.
void PurchasingCostumeController::ChangeBG(engine::Texture2D* pic) {
    if (currPic) currPic->sprite = pic;
}

// AttemptToBuy goes by the five ids and does not read this code.
void PurchasingCostumeController::UpdateItemCode(const std::string& code) {
    ItemCode = code;
}

void PurchasingCostumeController::ShowConfirmationPanel() {
    engine::GameObject* panel = ConfirmationPanel.get();
    if (!panel) return;
    panel->SetActive(true);
    if (auto* group = panel->GetComponent<engine::CanvasGroup>()) {
        // A hide still in progress would otherwise reach its end and deactivate the panel that has
        // just been shown.
        engine::tween::KillTweensOf(*group);
        Fade(*group, 1, kShowSeconds);
        group->interactable = true;
    }
}

void PurchasingCostumeController::HideConfirmationPanel() {
    engine::GameObject* panel = ConfirmationPanel.get();
    if (!panel) return;
    auto* group = panel->GetComponent<engine::CanvasGroup>();
    // Without a CanvasGroup there is nothing to fade, so the panel is switched off at once.
    if (!group) {
        panel->SetActive(false);
        return;
    }
    engine::tween::KillTweensOf(*group);
    // The callback runs after the 0.15 s fade, when the panel may already be destroyed. It
    // therefore holds references that can be tested, not raw pointers.
    engine::Ref<engine::GameObject> target(panel);
    engine::Ref<engine::CanvasGroup> faded(group);
    // The panel stays active until the fade completes, because deactivating it now would hide it
    // before the fade could be seen.
    Fade(*group, 0, kHideSeconds).OnComplete([target, faded] {
        if (faded) faded->interactable = false;
        if (target) target->SetActive(false);
    });
}

void PurchasingCostumeController::AttemptToBuy() {
    // Without a loaded record or with 499 coins no request is sent; 500 is enough. The test uses
    // the fixed minimum, not the item's currency_value.
    if (UPD2 && UPD2->CointAmount >= kServicePurchaseMinimumCoins) {
        ReceivingCostumeDataFromServer::PurchasingEquipmentToURL(*this, product_id, currency_value,
                                                                 currency_type_id, status_id, obtains_id);
        CheckAgainAvailbility();
    }
    // Outside the condition, so the panel closes whether or not a request was sent.
    HideConfirmationPanel();
}

void PurchasingCostumeController::CheckAgainAvailbility() {
    for (const auto& item : CUIL) {
        // Entries whose object has since been destroyed, or which carry no CheckUserItemList, are
        // skipped.
        if (engine::GameObject* go = item.get()) {
            if (auto* list = go->GetComponent<CheckUserItemList>()) list->CheckAgainAvailbility();
        }
    }
}

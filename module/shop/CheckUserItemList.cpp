/*
 * Start-up waits for the wallet and takes a shared pointer to its profile record. A purchase then
 * sets the item's flag directly in that record and charges through the wallet, whose save writes
 * flag and balance together. Until start-up has finished there is no record, and AttemptToBuy does
 * nothing.
 */
#include "module/shop/CheckUserItemList.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/RecordFields.h"
#include "module/shop/CurrentUserInformation.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/wardrobe/CharacterCostumeData.h"
#include "module/wardrobe/FiitingRoomController.h"
#include "module/wardrobe/UserProfileData.h"

ENGINE_REGISTER_COMPONENT(CheckUserItemList)

using Self = CheckUserItemList;

void CheckUserItemList::Describe(engine::TypeBuilder<CheckUserItemList>& t) {
    t.Field("ItemCode", &Self::ItemCode)
        .Field("CostSign", &Self::CostSign)
        .Field("OwnedSign", &Self::OwnedSign)
        .Field("BuyButton", &Self::BuyButton)
        .Field("SwitchOutfitButton", &Self::SwitchOutfitButton)
        .Field("NotPurchased", &Self::NotPurchased)
        .Field("Purchased", &Self::Purchased)
        .Field("BackSign", &Self::BackSign)
        .Field("ConfirmationPanel", &Self::ConfirmationPanel)
        .Field("CCData", &Self::CCData)
        .Field("PCC", &Self::PCC)
        .Field("equipment_id_current", &Self::equipment_id_current)
        .Method("ConfirmBuying", &Self::ConfirmBuying)
        .Method("AttemptToBuy", &Self::AttemptToBuy)
        .Method("CheckAgainAvailbility", &Self::CheckAgainAvailbility);
}

void CheckUserItemList::Start() {
    startCalled_ = true;
    initialising_ = StartCoroutine(Initialise());
}

void CheckUserItemList::OnEnable() {
    // Three conditions guard the restart: an enable before Start leaves the work to Start, a
    // finished start-up is not repeated, and one still running is not doubled.
    if (startCalled_ && !initialised_ && !initialising_.Running())
        initialising_ = StartCoroutine(Initialise());
}

engine::Task CheckUserItemList::Initialise() {
    co_await engine::WaitForSeconds{kStartDelaySeconds};
    engine::GameObject* wardrobe = world().Find("FittingRoomController");
    CUI = wardrobe ? wardrobe->GetComponent<CurrentUserInformation>() : nullptr;
    // The wallet loads its record in the same frame, in no fixed order: take it once it is there.
    co_await engine::WaitUntil{[this] { return !CUI || CUI->UPD != nullptr; }};
    if (CUI) UPD2 = CUI->UPD;
    // Set even when no wallet was found; UPD2 is then null and AttemptToBuy returns at its first
    // check.
    initialised_ = true;
}

void CheckUserItemList::ConfirmBuying() {
    for (const auto& panel : ConfirmationPanel) {
        if (engine::GameObject* go = panel.get()) go->SetActive(true);
    }
}

void CheckUserItemList::AttemptToBuy() {
    // A balance of exactly 500 is enough, 499 is not.
    if (!UPD2 || !CUI || UPD2->CointAmount < kLocalPriceCoins) return;
    int* flag = engine::data::FieldByName<int>(*UPD2, ItemCode);
    // Only the integer fields are item flags, and the two balances are not items.
    if (!flag || flag == &UPD2->CointAmount || flag == &UPD2->GemAmount) return;
    // An item already owned is not sold twice: the panels close as after a purchase, and nothing is charged.
    if (*flag != 1) {
        *flag = 1;
        CUI->UpdateCurrency(-kLocalPriceCoins, 0);
    }
    if (engine::GameObject* wardrobe = world().Find("FittingRoomController")) {
        if (auto* view = wardrobe->GetComponent<FiitingRoomController>()) view->CloseConfirmationPanel();
    }
}

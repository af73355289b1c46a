#pragma once
// On an item's purchase controls (tagged "Purchasing"): opens the item's confirmation panels and buys the
// item locally for 500 coins by setting the profile's integer flag named by `ItemCode`. An item whose flag
// is already set is not charged again (its panels close as after a purchase).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

class CharacterCostumeData;
class CurrentUserInformation;
class ReceivingCostumeDataFromServer;
struct UserProfileData;

class CheckUserItemList : public engine::Component {
    ENGINE_COMPONENT(CheckUserItemList, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CheckUserItemList>& t);

    static constexpr float kStartDelaySeconds = 1;
    static constexpr int kLocalPriceCoins = 500;

    // The name of the item's flag in the profile ("CostumeTomato_1", ...).
    std::string ItemCode;
    engine::Ref<engine::GameObject> CostSign;
    engine::Ref<engine::GameObject> OwnedSign;
    engine::Ref<engine::GameObject> BuyButton;
    engine::Ref<engine::GameObject> SwitchOutfitButton;
    // The wallet's record, taken at start-up; null until then.
    std::shared_ptr<UserProfileData> UPD2;
    engine::Ref<CurrentUserInformation> CUI;
    engine::Color NotPurchased;
    engine::Color Purchased;
    engine::Ref<engine::GameObject> BackSign;
    std::vector<engine::Ref<engine::GameObject>> ConfirmationPanel;
    engine::Ref<CharacterCostumeData> CCData;
    engine::Ref<ReceivingCostumeDataFromServer> PCC;
    int equipment_id_current = 0;

    void Start() override;
    void OnEnable() override;

    void ConfirmBuying();
    void AttemptToBuy();
    void CheckAgainAvailbility() {}

private:
    engine::Task Initialise();

    // The start-up, run again when a deactivation cut it short.
    engine::Coroutine initialising_;
    bool startCalled_ = false;
    bool initialised_ = false;
};

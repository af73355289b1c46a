#pragma once
// The purchase confirmation panel on the fitting room's "FittingRoomController": shows the chosen item's
// picture and name, holds its five purchase codes and, on confirm, posts the purchase to the costume
// service (the request belongs to this component) when the local balance is at least 500 coins. The
// service decides whether the purchase stands; the local balance is not touched on this path.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Button;
class Image;
class Text;
class Texture2D;
}  // namespace engine
class CurrentUserInformation;
struct UserProfileData;

class PurchasingCostumeController : public engine::Component {
    ENGINE_COMPONENT(PurchasingCostumeController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<PurchasingCostumeController>& t);

    static constexpr float kStartDelaySeconds = 1.5f;
    static constexpr int kServicePurchaseMinimumCoins = 500;
    static constexpr float kShowSeconds = 0.25f;
    static constexpr float kHideSeconds = 0.15f;

    std::string ItemCode;
    // The wallet's record, taken at start-up; null until then.
    std::shared_ptr<UserProfileData> UPD2;
    engine::Ref<CurrentUserInformation> CUI;
    engine::Ref<engine::GameObject> ConfirmationPanel;
    std::vector<engine::Ref<engine::GameObject>> CUIL;
    engine::Ref<engine::Image> currPic;
    engine::Ref<engine::Text> Title;
    engine::Ref<engine::Button> button;
    int product_id = 0;
    int currency_value = 0;
    int currency_type_id = 0;
    int status_id = 0;
    int obtains_id = 0;

    void Start() override;
    void OnEnable() override;

    engine::Task OnGameInitialized();
    void UpdateEquipmentCode(int prod_id, int curr_value, int curr_type_id, int stat_id, int obtain_id);
    void ChangeName(const std::string& name);
    void ChangeBG(engine::Texture2D* pic);
    void UpdateItemCode(const std::string& code);
    void ShowConfirmationPanel();
    void HideConfirmationPanel();
    void AttemptToBuy();
    void CheckAgainAvailbility();
    void Enabling() {}

private:
    // The start-up, run again when a deactivation cut it short.
    engine::Coroutine initialising_;
    bool startCalled_ = false;
    bool initialised_ = false;
};

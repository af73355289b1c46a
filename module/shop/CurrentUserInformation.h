#pragma once
// The local wallet on the fitting room's "FittingRoomController": the coin and gem balance kept in the
// profile record and the profile file, the coin-to-gem conversion and the balance texts. The record is
// shared (same instance) with the purchase panel and the item lists. Main thread only.
//
// The profile file is replaced atomically on every save. One that exists but cannot be read or parsed is
// set aside under a new name, with a warning, before a fresh profile takes its place; if it cannot be set
// aside, the wallet works on a fresh profile in memory and never writes over the old file.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "module/wardrobe/UserProfileData.h"

namespace engine {
class Text;
}
class ReceivingCostumeDataFromServer;

class CurrentUserInformation : public engine::Component {
    ENGINE_COMPONENT(CurrentUserInformation, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CurrentUserInformation>& t);

    static constexpr float kStartDelaySeconds = 1;
    static constexpr int kConversionCoins = 1000;
    static constexpr int kConversionGems = 10;
    static constexpr float kWarningSeconds = 1;
    // Label of a profile file set aside: "UserProfileInfo.json.unreadable-<UTC time>".
    static constexpr std::string_view kSetAsideLabel = "unreadable";

    // Null until the profile has been loaded (1 s after start).
    std::shared_ptr<UserProfileData> UPD;
    int CoinCount = 0;
    int GemCount = 0;
    std::string IDName;
    engine::Ref<engine::Text> GemCurrency;
    engine::Ref<engine::Text> CoinCurrency;
    engine::Ref<engine::GameObject> WarningSign;
    bool _isWarned = false;
    engine::Ref<ReceivingCostumeDataFromServer> RCDFSscript;

    void Start() override;
    void OnEnable() override;

    // Adds to both balances (saturating at the 32-bit limits) and saves the profile.
    void UpdateCurrency(int Coin, int Gem);
    // 1000 coins to 10 gems; with fewer coins the warning sign shows for 1 s.
    void CovertCoinToGem();
    void ResetWarningSign();
    // Random coins 0..99 and gems 0..9.
    void giveCoin();
    void UpdateCurrencyStats();
    void LoadUserProfileData();
    void SaveUserProfileData();

private:
    engine::Task Initialise();
    // A fresh profile, written on one line unless the file must be left alone.
    void CreateProfile();

    // The start-up, kept so that one cut short by a deactivation runs again when the object comes back.
    engine::Coroutine initialising_;
    bool startCalled_ = false;
    // False after an unreadable profile could not be set aside: saving would overwrite it.
    bool profileWritable_ = true;
};

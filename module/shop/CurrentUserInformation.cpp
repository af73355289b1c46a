/*
 * Keeps the balance in two places, the counts used for arithmetic and display and the profile
 * record that goes to disk, and UpdateCurrency moves both before it saves. Start-up loads the file
 * after a delay and ends with a non-null UPD in every case, either read from disk or freshly
 * created. Other components wait for that pointer and then share the record, so a save here also
 * writes the changes they made to it.
 */
#include "module/shop/CurrentUserInformation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/AtomicFile.h"
#include "engine/log/Log.h"
#include "engine/ui/Text.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"

ENGINE_REGISTER_COMPONENT(CurrentUserInformation)

namespace {

using Self = CurrentUserInformation;
using engine::Log;
using Layout = UserProfileData::FileLayout;

// The sum is formed in 64 bits, where two ints cannot overflow, and then clamped: 2147483600 + 100
// gives 2147483647 instead of a signed overflow, which is undefined behaviour.
int SaturatingAdd(int a, int b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

}  // namespace

void CurrentUserInformation::Describe(engine::TypeBuilder<CurrentUserInformation>& t) {
    t.Field("IDName", &Self::IDName)
        .Field("GemCurrency", &Self::GemCurrency)
        .Field("CoinCurrency", &Self::CoinCurrency)
        .Field("WarningSign", &Self::WarningSign)
        .Field("_isWarned", &Self::_isWarned)
        .Method("CovertCoinToGem", &Self::CovertCoinToGem)
        .Method("ResetWarningSign", &Self::ResetWarningSign)
        .Method("giveCoin", &Self::giveCoin)
        .Method("UpdateCurrencyStats", &Self::UpdateCurrencyStats)
        .Method("LoadUserProfileData", &Self::LoadUserProfileData)
        .Method("SaveUserProfileData", &Self::SaveUserProfileData);
}

void CurrentUserInformation::Start() {
    startCalled_ = true;
    initialising_ = StartCoroutine(Initialise());
}

void CurrentUserInformation::OnEnable() {
    // A task ends when its object is deactivated: leaving the fitting room within the first second must
    // not leave the wallet unloaded for the rest of the run.
    if (startCalled_ && !UPD && !initialising_.Running()) initialising_ = StartCoroutine(Initialise());
}

engine::Task CurrentUserInformation::Initialise() {
    co_await engine::WaitForSeconds{kStartDelaySeconds};
    engine::GameObject* gameManager = world().Find("GameManager");
    RCDFSscript = gameManager ? gameManager->GetComponent<ReceivingCostumeDataFromServer>() : nullptr;
    LoadUserProfileData();
}

// Amounts are signed, so a charge is a negative argument. The balance is not checked here, so
// callers make sure it covers the charge.
void CurrentUserInformation::UpdateCurrency(int Coin, int Gem) {
    if (!UPD) return;  // not loaded yet: there is no balance to change
    CoinCount = SaturatingAdd(CoinCount, Coin);
    GemCount = SaturatingAdd(GemCount, Gem);
    UPD->CointAmount = CoinCount;
    UPD->GemAmount = GemCount;
    SaveUserProfileData();
}

void CurrentUserInformation::CovertCoinToGem() {
    // The check keeps the conversion from going below zero: 1200 coins become 200 and 10 gems are
    // added, while 999 coins lead to the warning.
    if (CoinCount >= kConversionCoins) {
        UpdateCurrency(-kConversionCoins, kConversionGems);
        return;
    }
    if (_isWarned) return;
    if (WarningSign) WarningSign->SetActive(true);
    // The method is named by a string, so renaming it means changing this literal as well as the
    // entry in Describe.
    Invoke("ResetWarningSign", kWarningSeconds);
}

void CurrentUserInformation::ResetWarningSign() {
    if (WarningSign) WarningSign->SetActive(false);
}

void CurrentUserInformation::giveCoin() {
    const int c = engine::Random::Range(0, 99);
    const int g = engine::Random::Range(0, 9);
    UpdateCurrency(c, g);
}

// UpdateCurrency does not call this, so the texts show a new balance only after a separate call.
void CurrentUserInformation::UpdateCurrencyStats() {
    if (CoinCurrency) CoinCurrency->text = std::to_string(CoinCount);
    if (GemCurrency) GemCurrency->text = std::to_string(GemCount);
}

// profileWritable_ must be settled before this runs, because it decides whether the file is
// written. If the write fails, the error is logged and the new profile is still used in memory.
void CurrentUserInformation::CreateProfile() {
    UPD = std::make_shared<UserProfileData>();
    if (profileWritable_) {
        std::string error;
        if (!UPD->WriteFile(UserProfileData::FilePath(), Layout::SingleLine, error)) {
            Log::Error("Profile file not saved: " + error);
        }
    }
    CoinCount = UPD->CointAmount;
    GemCount = UPD->GemAmount;
}

void CurrentUserInformation::LoadUserProfileData() {
    const std::string path = UserProfileData::FilePath();
    // Reset on each load, so that a refusal from an earlier load does not block saving after this
    // one.
    profileWritable_ = true;
    struct stat found {};
    // Only ENOENT counts as a missing file. Another failure, such as a denied permission, goes on
    // to the read below and is handled as unreadable, so an existing file is not mistaken for
    // none. lstat does not follow links, so a dangling symbolic link also counts as present.
    if (::lstat(path.c_str(), &found) != 0 && errno == ENOENT) {
        Log::Warning("Profile file not found! Creating a new one.");
        CreateProfile();
        return;
    }

    std::string error;
    // Stays empty if either the read or the parse fails; error then holds the reason for the log
    // lines below.
    std::optional<UserProfileData> read;
    if (std::optional<std::string> text = engine::data::AtomicFile::ReadAll(path, error)) {
        read = UserProfileData::FromFileText(*text, error);
    }
    if (read) {
        UPD = std::make_shared<UserProfileData>(std::move(*read));
        CoinCount = UPD->CointAmount;
        GemCount = UPD->GemAmount;
        return;
    }

    // Never overwritten in silence: the old file keeps whatever balance it held for someone to recover.
    std::string asideError;
    if (auto aside = engine::data::AtomicFile::SetAside(path, kSetAsideLabel, asideError)) {
        Log::Warning("Profile file unreadable (" + error + "); set aside as " + aside->filename().string() +
                     ". Creating a new one.");
    } else {
        Log::Error("Profile file unreadable (" + error + ") and not set aside (" + asideError +
                   "); the balance is not saved this session.");
        // Has to be cleared before CreateProfile, whose write would otherwise replace the old
        // file.
        profileWritable_ = false;
    }
    CreateProfile();
}

// Writes the record and not the two counts, so a changed count must first be copied into UPD, as
// UpdateCurrency does.
void CurrentUserInformation::SaveUserProfileData() {
    if (!UPD || !profileWritable_) return;
    std::string error;
    if (!UPD->WriteFile(UserProfileData::FilePath(), Layout::Indented, error)) {
        Log::Error("Profile file not saved: " + error);
    }
}

/*
 * Dresses the companion again from the equipped item that the costume service reported or a
 * wardrobe button stored. Both entry points, the one after asset loading and the one on returning,
 * send a request and then call LoadCustomizationData, which polls until `isLoaded` is true. The
 * first equipped id then picks a table row, and that row drives the outfit controller, the
 * material controller and the lights. SaveCustomizationData stands apart from this path and writes
 * `CCD` to a file.
 */
#include "module/wardrobe/CharacterCostumeData.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Record.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/wardrobe/CharacterCustomizationController.h"
#include "module/wardrobe/CharacterOutfitController.h"

ENGINE_REGISTER_COMPONENT(CharacterCostumeData)

namespace {

// Nine parts of one material and the centre point of another.
constexpr std::array<std::string_view, 10> Uniform(std::string_view body, std::string_view centerpoint) {
    // The centre point must stay last, at index 9, as in the rows that are written out in full.
    return {body, body, body, body, body, body, body, body, body, centerpoint};
}

// Outfit keys in slot order: head, body, left arms, left hand, right arms, right hand, left leg, right leg,
// back, tail.
constexpr CostumeTableRow kCostumes[] = {
    {"tomato", {"tomato", "", "", "", "", "", "", "", "", ""}, Uniform("TomatoRed", "Default_Centerpoint")},
    {"brocoli",
     {"brocoli", "", "", "", "", "", "", "", "", ""},
     Uniform("BrocoliGreen", "Default_Centerpoint")},
    {"cat",
     {"cat", "", "", "", "", "", "", "", "", "cat tail"},
     Uniform("Cat_Material", "Default_Centerpoint")},
    {"cowboy",
     {"CowboyHat", "GunBelt", "", "", "", "", "", "", "", ""},
     {"Cowboy", "Cowboy", "Cowboy_Finger", "Cowboy", "Cowboy_Finger", "Cowboy_ArmsLeg", "Cowboy",
      "Cowboy_Finger", "Cowboy_ArmsLeg", "Cowboy_Centerpoint"}},
    {"knight",
     {"Knight_Helmet", "", "LeftArms_Knight", "", "RightArms_Knight", "", "", "", "KnightCape", ""},
     {"Knight", "Knight", "Knight", "Knight", "Knight_ArmsLeg", "Knight_ArmsLeg", "Knight", "Knight_ArmsLeg",
      "Knight_ArmsLeg", "Knight_Centerpoint"}},
    {"archer",
     {"Hat", "", "Band_L", "", "Band_R", "", "", "", "Archer_Bag", ""},
     {"Archer", "Archer_ArmsLeg", "Archer", "Archer_ArmsLeg", "Archer", "Archer", "Archer_ArmsLeg", "Archer",
      "Archer", "Archer_Centerpoint"}},
    {"wizard",
     {"WizardHat", "", "", "", "", "Wand", "", "", "WizardCape", ""},
     Uniform("Wizard", "Wizard_Centerpoint")},
    {"ninja",
     {"Ninja_Head", "", "", "", "", "", "", "", "NinjaCape", ""},
     {"Ninja", "Ninja", "Ninja", "Ninja_ArmsLeg", "Ninja", "Ninja", "Ninja_ArmsLeg", "Ninja", "Ninja",
      "Ninja_Centerpoint"}},
    {"viking",
     {"Viking_Head", "", "Viking_LeftArms", "", "Viking_RightArms", "", "", "", "VikingCape", ""},
     {"Viking", "Viking", "Viking", "Viking", "Viking_ArmsLeg", "Viking_ArmsLeg", "Viking", "Viking_ArmsLeg",
      "Viking_ArmsLeg", "Viking_Centerpoint"}},
};
// The id of the first table row; each later row takes the next id, so inserting or reordering rows
// changes which costume an id means.
constexpr int kFirstCostumeId = 2;

std::string Text(std::string_view key) {
    return std::string(key);
}

}  // namespace

void CharacterCostumeData::Describe(engine::TypeBuilder<CharacterCostumeData>& t) {
    t.Field("HeadNow", &CharacterCostumeData::HeadNow)
        .Method("OnGameInitialized", &CharacterCostumeData::OnGameInitialized)
        .Method("OnFinishAssetLoaded", &CharacterCostumeData::OnFinishAssetLoaded)
        .Method("ReturnBackAndUpdateCostume", &CharacterCostumeData::ReturnBackAndUpdateCostume)
        .Method("LoadCustomizationData", &CharacterCostumeData::LoadCustomizationData)
        .Method("ReloadCustomizationData", &CharacterCostumeData::ReloadCustomizationData)
        .Method("SaveCustomizationData", &CharacterCostumeData::SaveCustomizationData);
}

// Id 2 gives index 0, "tomato"; id 5 gives index 3, "cowboy"; id 10 gives index 8, "viking", the
// last of nine rows. Ids 1 and 11 fall outside and get the default row.
CostumeTableRow CharacterCostumeData::CostumeFor(int equipment_id, std::string_view headNow) {
    const int index = equipment_id - kFirstCostumeId;
    if (index >= 0 && index < static_cast<int>(std::size(kCostumes))) return kCostumes[index];
    // The default row keeps the current head key. It only views the caller's text, so the row must
    // be used before that string changes or goes away.
    return {"default",
            {headNow, "", "", "", "", "", "", "", "", ""},
            Uniform("BEXO_White", "Default_Centerpoint")};
}

// The controllers are looked up before loading because LoadCustomizationData skips whichever one
// is null. The request goes out first, and the load then polls if `isLoaded` is still false.
engine::Task CharacterCostumeData::OnGameInitialized() {
    co_await engine::WaitForSeconds{0.1f};
    CoC = GetComponent<CharacterOutfitController>();
    CCC = GetComponent<CharacterCustomizationController>();
    RequestEquippedItem();
    LoadCustomizationData();
}

void CharacterCostumeData::OnFinishAssetLoaded() {
    StartCoroutine(OnGameInitialized());
}

// Unlike the path after asset loading, this one does not wait first: when `isLoaded` is already
// true, the costume is applied within this call from the list held at that time.
void CharacterCostumeData::ReturnBackAndUpdateCostume() {
    // Normally found by the spawn's initialisation; a return before it has run finds them here.
    if (!CoC) CoC = GetComponent<CharacterOutfitController>();
    if (!CCC) CCC = GetComponent<CharacterCustomizationController>();
    RequestEquippedItem();
    LoadCustomizationData();
}

void CharacterCostumeData::RequestEquippedItem() {
    engine::GameObject* gameManager = world().Find("GameManager");
    RCDFSscript = gameManager ? gameManager->GetComponent<ReceivingCostumeDataFromServer>() : nullptr;
    // The request itself needs no client instance; it runs on this component either way.
    ReceivingCostumeDataFromServer::GettingEquippedDataFromURL(*this, RCDFSscript.get());
}

// Calls itself again through ReloadCustomizationData about every 0.1 s until `isLoaded` is true.
// Each poll is a fresh coroutine, and there is no upper limit on their number.
void CharacterCostumeData::LoadCustomizationData() {
    if (!isLoaded) {
        StartCoroutine(ReloadCustomizationData());
        return;
    }
    const auto& equipped = ReceivingCostumeDataFromServer::tata;
    // The checks run from outer to inner, since a response can be absent, carry no list or carry
    // an empty one, and `front()` below needs at least one entry.
    if (!equipped || !equipped->data || equipped->data->empty()) {
        // A later response reported failure and replaced the list: nothing says what to wear, so the
        // companion keeps what it has rather than being stripped. No further polls: isLoaded stays true.
        engine::Log::Warning("No equipped item to restore; the costume stays as it is.");
        return;
    }
    // Only the first equipped item counts; further entries are ignored.
    const CostumeTableRow row = CostumeFor(equipped->data->front().equipment_id, HeadNow);

    if (CoC) {
        // The reset comes before the attach so that it cannot take off the new items. Keys go by
        // position in the table's slot order, and the final argument is the item code, which a
        // table row does not carry.
        CoC->ResetAllItem();
        const auto& o = row.outfit;
        CoC->StartCoroutine(CoC->AttachItemToObject(Text(o[0]), Text(o[1]), Text(o[2]), Text(o[3]),
                                                    Text(o[4]), Text(o[5]), Text(o[6]), Text(o[7]),
                                                    Text(o[8]), Text(o[9]), ""));
    }
    if (CCC) {
        const auto& m = row.materials;
        // The names are handed over before DelayedMultiChange is started. This block does not
        // depend on the outfit controller, so materials are applied even when that one is missing.
        CCC->UpdatePreviousMaterial(Text(m[0]), Text(m[1]), Text(m[2]), Text(m[3]), Text(m[4]), Text(m[5]),
                                    Text(m[6]), Text(m[7]), Text(m[8]), Text(m[9]));
        CCC->StartCoroutine(CCC->DelayedMultiChange(0.15f));
    }
    // Stored even when no companion is found. For id 6 the name is "knight".
    BEXO_LightController::CostumeName = std::string(row.costumeName);
    engine::GameObject* companion = world().Find("BEXO_v4(Clone)");
    if (auto* lights = companion ? companion->GetComponent<BEXO_LightController>() : nullptr) {
        lights->ChangeCondition_Main(BEXO_LightController::CostumeName);
    }
}

engine::Task CharacterCostumeData::ReloadCustomizationData() {
    // Counts the polls; it is not used to stop them.
    ++number;
    co_await engine::WaitForSeconds{0.1f};
    LoadCustomizationData();
}

std::string CharacterCostumeData::CostumeFilePath() {
    // The two parts are joined as they are, so the separator has to come from one of them.
    return engine::Application::PersistentDataPath() + std::string(kCostumeFileName);
}

// Writes `CCD` as a whole. A failure is only logged, and the caller gets no result to check.
void CharacterCostumeData::SaveCustomizationData() {
    std::string error;
    if (!engine::data::AtomicFile::Replace(
            CostumeFilePath(), engine::data::WriteJson(CCD, engine::data::JsonStyle::Indented), error)) {
        engine::Log::Error("Costume file not saved: " + error);
    }
}

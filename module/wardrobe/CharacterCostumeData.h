#pragma once
// The companion's costume state on "FittingRoomController" (one in each content scene): the costume record
// `CCD` and its file, and the restore of the equipped costume. The restore maps the first entry of the
// shared equipped list (ReceivingCostumeDataFromServer::tata) through the costume table onto the outfit
// slots, the body-part materials and the costume lighting; until an equipped-item response has arrived
// (`isLoaded`) it polls every 0.1 s. Main thread only.
#include <array>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/data/RecordFields.h"

class CharacterCustomizationController;
class CharacterOutfitController;
class ReceivingCostumeDataFromServer;

// What the companion wears: the asset keys of the ten outfit slots and of the ten body-part materials,
// and the item code of the outfit last attached. Written by the outfit and material components; saved to
// the costume file, never read back.
struct CharacterCustomizationData {
    std::string headTemplateName;
    std::string bodyTemplateName;
    std::string LeftArmsTemplateName;
    std::string LeftHandTemplateName;
    std::string RightArmsTemplateName;
    std::string RightHandTemplateName;
    std::string LeftLegTemplateName;
    std::string RightLegTemplateName;
    std::string BackTemplateName;
    std::string TailTemplateName;
    std::string MaterialName;
    std::string HeadMaterialName;
    std::string BodyMaterialName;
    std::string UpperBodyMaterialName;
    std::string LeftArmsMaterialName;
    std::string LeftFingerMaterialName;
    std::string LeftLegMaterialName;
    std::string RightArmsMaterialName;
    std::string RightFingerMaterialName;
    std::string RightLegMaterialName;
    std::string CenterpointMaterialName;
    std::string id;
    ENGINE_FIELDS(headTemplateName, bodyTemplateName, LeftArmsTemplateName, LeftHandTemplateName,
                  RightArmsTemplateName, RightHandTemplateName, LeftLegTemplateName, RightLegTemplateName,
                  BackTemplateName, TailTemplateName, MaterialName, HeadMaterialName, BodyMaterialName,
                  UpperBodyMaterialName, LeftArmsMaterialName, LeftFingerMaterialName, LeftLegMaterialName,
                  RightArmsMaterialName, RightFingerMaterialName, RightLegMaterialName,
                  CenterpointMaterialName, id)
    bool operator==(const CharacterCustomizationData&) const = default;
};

// One row of the costume table. Outfit keys in slot order (head, body, left arms, left hand, right arms,
// right hand, left leg, right leg, back, tail; "" for an empty slot), material keys in part order (head,
// body, upper body, left arms, left finger, left leg, right arms, right finger, right leg, centre point).
struct CostumeTableRow {
    std::string_view costumeName;
    std::array<std::string_view, 10> outfit;
    std::array<std::string_view, 10> materials;
};

class CharacterCostumeData : public engine::Component {
    ENGINE_COMPONENT(CharacterCostumeData, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CharacterCostumeData>& t);

    static constexpr std::string_view kCostumeFileName = "/characterCustomization.json";

    CharacterCustomizationData CCD;
    engine::Ref<CharacterOutfitController> CoC;
    engine::Ref<CharacterCustomizationController> CCC;
    // Editor-set: the head-slot key of the default costume (may be empty).
    std::string HeadNow;
    // Polls made while waiting for the equipped item.
    int number = 0;
    // True once an equipped-item response with success and a data list has arrived; never set back.
    static inline bool isLoaded = false;
    engine::Ref<ReceivingCostumeDataFromServer> RCDFSscript;

    // The costume table row of an equipment id; every id outside 2..10 gives the default row, whose head is
    // `headNow`.
    static CostumeTableRow CostumeFor(int equipment_id, std::string_view headNow);

    // After 0.1 s finds its neighbours, asks for the equipped item and restores it (started by the spawner).
    engine::Task OnGameInitialized();
    // Starts OnGameInitialized on this component.
    void OnFinishAssetLoaded();
    // Re-applies the equipped costume when the main scene is switched back in.
    void ReturnBackAndUpdateCostume();
    // The restore step; polls while no equipped-item response has arrived.
    void LoadCustomizationData();
    // One poll: 0.1 s later, the restore step again.
    engine::Task ReloadCustomizationData();
    // Replaces the costume file with `CCD` as indented JSON.
    void SaveCustomizationData();
    // Persistent data folder + kCostumeFileName.
    static std::string CostumeFilePath();

private:
    void RequestEquippedItem();
};

#pragma once
// Outfit attachment on "FittingRoomController": finds the ten outfit slots on the companion, instantiates
// outfit objects from the content catalogue into them one slot after another, empties them, hides what the
// hands hold during chat, and when an attachment has finished records the outfit in the costume record,
// saves the costume file and plays the companion's appearance effects. Every frame task of this component
// runs on it, so it ends with it. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

class CharacterCostumeData;

class CharacterOutfitController : public engine::Component {
    ENGINE_COMPONENT(CharacterOutfitController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CharacterOutfitController>& t);

    // Asset keys last requested per slot; empty after ResetAllItem.
    std::string HeadObject;
    std::string BodyObject;
    std::string LeftArmsObject;
    std::string LeftHandObject;
    std::string RightArmsObject;
    std::string RightHandObject;
    std::string LeftLegObject;
    std::string RightLegObject;
    std::string BackObject;
    std::string TailObject;
    // Editor-set: the item code whose equip icon the first attachment shows.
    std::string ItemCurrentCode;

    engine::Ref<engine::Transform> MainBody;
    engine::Ref<engine::Transform> HeadPosition;
    engine::Ref<engine::Transform> BodyPosition;
    engine::Ref<engine::Transform> LeftArmsPosition;
    engine::Ref<engine::Transform> LeftHandPosition;
    engine::Ref<engine::Transform> RightArmsPosition;
    engine::Ref<engine::Transform> RightHandPosition;
    engine::Ref<engine::Transform> LeftLegPosition;
    engine::Ref<engine::Transform> RightLegPosition;
    engine::Ref<engine::Transform> BackPosition;
    engine::Ref<engine::Transform> TailPosition;

    engine::Ref<CharacterCostumeData> CCData;
    // 0 until the first attachment has finished (editor-set start value).
    int initialSpawn = 0;
    // The appearance dust has played.
    bool _isFirstTime = false;
    // Editor-set equip icons: "Default", "Tomato_001", "Cat_001", "Brocolli_001".
    std::vector<engine::Ref<engine::GameObject>> EquipIcon;

    void Start() override;

    // Sets MainBody and finds the ten slots under it.
    void AssigningBody(engine::Transform* thisBody);
    // Attaches up to ten outfit objects (an empty key leaves the slot alone), then records, saves and
    // plays the effects.
    engine::Task AttachItemToObject(std::string head, std::string body, std::string leftarms,
                                    std::string lefthand, std::string rightarms, std::string righthand,
                                    std::string leftleg, std::string rightleg, std::string back,
                                    std::string tail, std::string itemCode);
    // Starts AttachItemToObject on this component.
    void StartAttachingItems(std::string head, std::string body, std::string leftarms, std::string lefthand,
                             std::string rightarms, std::string righthand, std::string leftleg,
                             std::string rightleg, std::string back, std::string tail, std::string itemCode);
    // Empties the ten slots, clears the key fields and hides the equip icons.
    void ResetAllItem();
    // Removes every child of `parent` (catalogue instances are released); null when `parent` is.
    engine::Transform* Clear(engine::Transform* parent);
    void EnablInitialEquipIcon();
    void HideHandObject();
    void SHowHandObject();
    // The first object, walking `parent` itself and then its descendants depth first (inactive ones
    // included), whose name or tag equals `searchKey`.
    engine::Transform* FindChildByNameOrTag(engine::Transform* parent, std::string_view searchKey);
    void AttachingItemToTransform() {}
    void UpdateCostume() {}

private:
    struct Counter {
        int partsToLoad = 0;
        int partsLoaded = 0;
        int generation = 0;  // attachGeneration_ when the attachment began
    };
    int attachGeneration_ = 0;   // bumped by every reset of the slots
    bool initialBegun_ = false;  // the first attachment has begun
    engine::Task LoadSlot(std::string key, engine::Ref<engine::Transform> slot,
                          std::string CharacterOutfitController::*keyField, Counter& counter);
    void SetHandObjectsActive(bool active);
};

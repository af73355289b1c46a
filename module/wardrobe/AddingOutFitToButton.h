#pragma once
// An outfit item button of the fitting-room panel. About 1 s after it starts it loads the object
// templates it refers to (learning their asset keys from their names) and then listens to its button; a
// tap attaches the outfit to the companion's slots, makes it the equipped item locally, posts it to the
// costume service (the request belongs to this button) and sets the companion's costume lighting.
#include <string>

#include "engine/core/Component.h"

namespace engine {
class Button;
}
class CharacterCustomizationController;
class CharacterOutfitController;

class AddingOutFitToButton : public engine::Component {
    ENGINE_COMPONENT(AddingOutFitToButton, engine::Component)

public:
    static void Describe(engine::TypeBuilder<AddingOutFitToButton>& t);

    engine::Ref<engine::Button> currBtn;
    // Editor-set: the outfit's template per slot (empty for an empty slot).
    engine::AssetReference HeadOutfit;
    engine::AssetReference LeftArmOutfit;
    engine::AssetReference LeftHandOutfit;
    engine::AssetReference RightArmOutfit;
    engine::AssetReference RightHandOutfit;
    engine::AssetReference LeftLegOutfit;
    engine::AssetReference RightLegOutfit;
    engine::AssetReference BodyOutfit;
    engine::AssetReference Tail;
    engine::AssetReference Back;
    engine::Ref<engine::GameObject> EquipedIcon;
    // The asset key per slot: editor-set, replaced by the loaded template's name.
    std::string HeadObject;
    std::string LeftArmsObject;
    std::string RightArmsObject;
    std::string LeftHandObject;
    std::string RightHandObject;
    std::string LeftLegObject;
    std::string RightLegObject;
    std::string BodyObject;
    std::string TailObject;
    std::string BackObject;
    std::string ItemCode;
    std::string CostumeName;
    engine::Ref<CharacterOutfitController> CoC;
    engine::Ref<CharacterCustomizationController> ccc;
    bool isLoading = false;
    // This item on the costume service.
    int character_id = 0;
    int equipment_id = 0;
    int equ_type_id = 0;
    int equ_part_id = 0;

    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

    engine::Task Initialise();
    // Loads the ten references one after the other; nothing when a loading is already running.
    engine::Task LoadReferences();
    // Attach, equip locally, post, light.
    void UpdatingOutfit(const std::string& head, const std::string& body, const std::string& leftarms,
                        const std::string& lefthand, const std::string& rightarms,
                        const std::string& righthand, const std::string& leftleg, const std::string& rightleg,
                        const std::string& back, const std::string& tail, const std::string& itemCode);
    void ReleaseAsset(const engine::AssetReference& assetRef);

private:
    engine::Coroutine initialising_;
    bool startCalled_ = false;
    bool initialised_ = false;  // bound, or given up with an error
    void OnTap();
};

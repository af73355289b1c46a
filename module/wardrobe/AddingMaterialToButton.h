#pragma once
// A material item button of the fitting-room panel. 1 s after it starts it loads its ten body-part
// materials one after the other and listens to its button; a tap hands the loaded materials' names (their
// asset keys) to the body-part material component, which loads and records them for the next apply, and
// shows the item's equip icon.
#include "engine/core/Component.h"

namespace engine {
class Button;
class Material;
}  // namespace engine
class CharacterCustomizationController;

class AddingMaterialToButton : public engine::Component {
    ENGINE_COMPONENT(AddingMaterialToButton, engine::Component)

public:
    static void Describe(engine::TypeBuilder<AddingMaterialToButton>& t);

    engine::Ref<engine::Button> currBtn;
    engine::AssetReference assetMaterial;
    // Editor-set: the item's material per body part.
    engine::AssetReference HeadAssetMaterial;
    engine::AssetReference UpperBodyAssetMaterial;
    engine::AssetReference BodyAssetMaterial;
    engine::AssetReference LeftArmsAssetMaterial;
    engine::AssetReference RightArmsAssetMaterial;
    engine::AssetReference LeftFingerAssetMaterial;
    engine::AssetReference RightFingerAssetMaterial;
    engine::AssetReference LeftLegAssetMaterial;
    engine::AssetReference RightLegAssetMaterial;
    engine::AssetReference CenterPointAssetMaterial;
    // The loaded materials.
    engine::Ref<engine::Material> HeadMaterial;
    engine::Ref<engine::Material> BodyMaterial;
    engine::Ref<engine::Material> UpperBodyMaterial;
    engine::Ref<engine::Material> LeftArmsMaterial;
    engine::Ref<engine::Material> LeftFingerMaterial;
    engine::Ref<engine::Material> LeftLegMaterial;
    engine::Ref<engine::Material> RightArmsMaterial;
    engine::Ref<engine::Material> RightFingerMaterial;
    engine::Ref<engine::Material> RightLegMaterial;
    engine::Ref<engine::Material> CenterPointMaterial;
    engine::Ref<CharacterCustomizationController> ccc;
    bool isMaterialLoaded = false;
    bool isLoading = false;
    engine::Ref<engine::GameObject> EquipIcon;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

    engine::Task StartUp();
    engine::Task LoadMaterials();
    // A part whose load failed passes its reference's key, so that the body-part component tries it again
    // and the costume record still names the item's material.
    void UpdatingMaterial(engine::Material* HeadMat, engine::Material* BodyMat,
                          engine::Material* UpperBodyMat, engine::Material* LeftArmsMat,
                          engine::Material* LeftFingerMat, engine::Material* LeftLegMat,
                          engine::Material* RightArmsMat, engine::Material* RightFingerMat,
                          engine::Material* RightLegMat, engine::Material* CenterpointMat);

private:
    engine::Coroutine startUp_, loading_;
    bool startCalled_ = false;
    void OnTap();
};

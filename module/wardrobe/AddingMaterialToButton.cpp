/*
 * Loads one wardrobe item's materials in the background and passes their names to the
 * customization controller when the item's button is tapped. Start launches StartUp, which sets
 * LoadMaterials going as a separate coroutine, looks up the controller and hooks the button. A tap
 * goes through OnTap to UpdatingMaterial, which hands over names only once isMaterialLoaded is
 * set. OnEnable starts the sequence again if a deactivation cut the loading short.
 */
#include "module/wardrobe/AddingMaterialToButton.h"

#include <string>

#include "engine/content/Content.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/ui/Button.h"
#include "module/wardrobe/CharacterCustomizationController.h"

ENGINE_REGISTER_COMPONENT(AddingMaterialToButton)

namespace {

using Self = AddingMaterialToButton;

// Pairs an asset reference with the member that receives its loaded material, as member pointers,
// so one loop can serve every body part. The table's order is also the argument order of
// UpdatingMaterial, which uses the same index to find a part's key; a reordering must be made in
// both places.
struct MaterialPart {
    engine::AssetReference Self::*reference;
    engine::Ref<engine::Material> Self::*material;
};

// Part order: head, body, upper body, left arms, left finger, left leg, right arms, right finger, right
// leg, centre point.
const MaterialPart kParts[] = {
    {&Self::HeadAssetMaterial, &Self::HeadMaterial},
    {&Self::BodyAssetMaterial, &Self::BodyMaterial},
    {&Self::UpperBodyAssetMaterial, &Self::UpperBodyMaterial},
    {&Self::LeftArmsAssetMaterial, &Self::LeftArmsMaterial},
    {&Self::LeftFingerAssetMaterial, &Self::LeftFingerMaterial},
    {&Self::LeftLegAssetMaterial, &Self::LeftLegMaterial},
    {&Self::RightArmsAssetMaterial, &Self::RightArmsMaterial},
    {&Self::RightFingerAssetMaterial, &Self::RightFingerMaterial},
    {&Self::RightLegAssetMaterial, &Self::RightLegMaterial},
    {&Self::CenterPointAssetMaterial, &Self::CenterPointMaterial},
};

}  // namespace

// Registers the fields under the names given here. The loaded materials and the loading flags are
// left out, as they are run-time state.
void AddingMaterialToButton::Describe(engine::TypeBuilder<AddingMaterialToButton>& t) {
    t.Field("currBtn", &Self::currBtn)
        .Field("assetMaterial", &Self::assetMaterial)
        .Field("HeadAssetMaterial", &Self::HeadAssetMaterial)
        .Field("UpperBodyAssetMaterial", &Self::UpperBodyAssetMaterial)
        .Field("BodyAssetMaterial", &Self::BodyAssetMaterial)
        .Field("LeftArmsAssetMaterial", &Self::LeftArmsAssetMaterial)
        .Field("RightArmsAssetMaterial", &Self::RightArmsAssetMaterial)
        .Field("LeftFingerAssetMaterial", &Self::LeftFingerAssetMaterial)
        .Field("RightFingerAssetMaterial", &Self::RightFingerAssetMaterial)
        .Field("LeftLegAssetMaterial", &Self::LeftLegAssetMaterial)
        .Field("RightLegAssetMaterial", &Self::RightLegAssetMaterial)
        .Field("CenterPointAssetMaterial", &Self::CenterPointAssetMaterial)
        .Field("ccc", &Self::ccc)
        .Field("EquipIcon", &Self::EquipIcon);
}

void AddingMaterialToButton::Awake() {
    // A button that is already assigned wins; the component's own object is only the fallback.
    if (!currBtn) currBtn = GetComponent<engine::Button>();
}

void AddingMaterialToButton::Start() {
    // Lets OnEnable tell a later activation from one that precedes Start, so that the first run is
    // launched here alone.
    startCalled_ = true;
    startUp_ = StartCoroutine(StartUp());
}

void AddingMaterialToButton::OnEnable() {
    // The fitting room closed before the materials were in: its deactivation ended the loading (with the
    // loading flag still set), so they would never load. Begin again.
    if (!startCalled_ || isMaterialLoaded || startUp_.Running() || loading_.Running()) return;
    // LoadMaterials gives up at once while this flag is set, so a flag left over from the
    // interrupted run would block the new one.
    isLoading = false;
    startUp_ = StartCoroutine(StartUp());
}

engine::Task AddingMaterialToButton::StartUp() {
    co_await engine::WaitForSeconds{1};
    // Not awaited: the controller lookup and the button hook go ahead while the materials load, so
    // a tap can arrive early and is then answered with the warning in UpdatingMaterial.
    loading_ = StartCoroutine(LoadMaterials());
    // A controller that is already set is kept; the search by object name runs only when there is
    // none.
    if (!ccc) {
        if (engine::GameObject* wardrobe = world().Find("FittingRoomController")) {
            ccc = wardrobe->GetComponent<CharacterCustomizationController>();
            if (!ccc)
                engine::Log::Error("CharacterCustomizationController not found on FittingRoomController!");
        } else {
            engine::Log::Error("GameObject 'FittingRoomController' not found!");
        }
    }
    if (engine::Button* button = currBtn.get()) {
        button->onClick.AddListener([this] { OnTap(); });
    } else {
        engine::Log::Warning("Button component not found on " + gameObject()->name());
    }
}

// Fills the material members part by part, each load awaited before the next begins. It leaves
// isMaterialLoaded false if it is stopped midway, which is what OnEnable checks.
engine::Task AddingMaterialToButton::LoadMaterials() {
    auto initialised = engine::Content::InitializeAsync();
    co_await initialised;
    // Tested after the wait above, so a second run that resumes while another is loading backs out
    // and leaves the flag to its owner.
    if (isLoading) co_return;
    // The head reference decides for the whole item: without it nothing is loaded and
    // isMaterialLoaded stays false, so taps hand over no names.
    if (!HeadAssetMaterial.RuntimeKeyIsValid()) {
        engine::Log::Warning("Head material reference is not assigned on " + gameObject()->name() + ".");
        isLoading = false;
        co_return;
    }
    isLoading = true;
    for (const MaterialPart& part : kParts) {
        const engine::AssetReference& reference = this->*part.reference;
        auto load = engine::Content::LoadAssetAsync<engine::Material>(reference.RuntimeKey());
        co_await load;
        // A failed part is logged and its member is left as it was, and the loop carries on with
        // the remaining parts.
        if (engine::Material* loaded = load.Result()) {
            this->*part.material = loaded;
        } else {
            engine::Log::Error("Failed to load Material: " + reference.RuntimeKey() +
                               ". Error: " + load.OperationException());
        }
    }
    // Means that every part has been tried, not that every one succeeded; UpdatingMaterial copes
    // with the null ones.
    isMaterialLoaded = true;
    isLoading = false;
}

// Reads the members at the time of the tap, in the order of kParts.
void AddingMaterialToButton::OnTap() {
    UpdatingMaterial(HeadMaterial.get(), BodyMaterial.get(), UpperBodyMaterial.get(), LeftArmsMaterial.get(),
                     LeftFingerMaterial.get(), LeftLegMaterial.get(), RightArmsMaterial.get(),
                     RightFingerMaterial.get(), RightLegMaterial.get(), CenterPointMaterial.get());
}

void AddingMaterialToButton::UpdatingMaterial(engine::Material* HeadMat, engine::Material* BodyMat,
                                              engine::Material* UpperBodyMat, engine::Material* LeftArmsMat,
                                              engine::Material* LeftFingerMat, engine::Material* LeftLegMat,
                                              engine::Material* RightArmsMat,
                                              engine::Material* RightFingerMat, engine::Material* RightLegMat,
                                              engine::Material* CenterpointMat) {
    if (CharacterCustomizationController* customization = ccc.get(); !customization) {
        engine::Log::Error("CharacterCustomizationController (CCC) is not assigned!");
    } else if (isMaterialLoaded) {
        // Must follow the order of kParts, because the loop below takes the fallback key from the
        // table by index. If the left finger failed to load, materials[4] is null and names[4]
        // becomes the key of LeftFingerAssetMaterial.
        const engine::Material* materials[] = {HeadMat,       BodyMat,       UpperBodyMat, LeftArmsMat,
                                               LeftFingerMat, LeftLegMat,    RightArmsMat, RightFingerMat,
                                               RightLegMat,   CenterpointMat};
        std::string names[10];
        for (size_t i = 0; i < 10; ++i) {
            names[i] = materials[i] ? materials[i]->name() : (this->*kParts[i].reference).RuntimeKey();
        }
        // The names go over by position, so index 1 is the body and index 2 the upper body, unlike
        // the field order in Describe.
        customization->ReceivingNewMaterial(names[0], names[1], names[2], names[3], names[4], names[5],
                                            names[6], names[7], names[8], names[9]);
    } else {
        engine::Log::Warning("Material not loaded yet or is null. Cannot update CCC.");
    }
    if (engine::GameObject* icon = EquipIcon.get()) icon->SetActive(true);
}

void AddingMaterialToButton::OnDestroy() {
    // The listener holds a raw this pointer, which would dangle if the button outlived this
    // component. The call clears the button's whole listener list, including entries added
    // elsewhere.
    if (engine::Button* button = currBtn.get()) button->onClick.RemoveAllListeners();
}

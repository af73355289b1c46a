/*
 * Binds one wardrobe button to one outfit through a restartable coroutine. Start launches
 * Initialise, which waits, finds the controllers, resolves the asset keys slot by slot and adds
 * the tap listener last, so a tap cannot act on half-loaded keys. OnEnable relaunches the same
 * coroutine if it was cut short, and `startCalled_`, `initialised_` and the coroutine handle
 * decide whether that is needed. A tap runs UpdatingOutfit, which passes the keys to the outfit
 * controller and the ids to the static costume state that is read when the costume is restored.
 */
#include "module/wardrobe/AddingOutFitToButton.h"

#include <vector>

#include "engine/content/Content.h"
#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/ui/Button.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/wardrobe/CharacterCustomizationController.h"
#include "module/wardrobe/CharacterOutfitController.h"

ENGINE_REGISTER_COMPONENT(AddingOutFitToButton)

namespace {

using Self = AddingOutFitToButton;

// Ties a slot's template reference to the key it fills through member pointers, so one loop in
// LoadReferences serves all ten slots. A new slot needs a row in `kSlots` as well as its two
// members.
struct OutfitSlot {
    const char* label;
    engine::AssetReference Self::*reference;
    std::string Self::*key;
};

// Loading order.
const OutfitSlot kSlots[] = {
    {"HeadOutfit", &Self::HeadOutfit, &Self::HeadObject},
    {"LeftArmOutfit", &Self::LeftArmOutfit, &Self::LeftArmsObject},
    {"LeftHandOutfit", &Self::LeftHandOutfit, &Self::LeftHandObject},
    {"RightArmOutfit", &Self::RightArmOutfit, &Self::RightArmsObject},
    {"RightHandOutfit", &Self::RightHandOutfit, &Self::RightHandObject},
    {"LeftLegOutfit", &Self::LeftLegOutfit, &Self::LeftLegObject},
    {"RightLegOutfit", &Self::RightLegOutfit, &Self::RightLegObject},
    {"BodyOutfit", &Self::BodyOutfit, &Self::BodyObject},
    {"Back", &Self::Back, &Self::BackObject},
    {"Tail", &Self::Tail, &Self::TailObject},
};

}  // namespace

void AddingOutFitToButton::Describe(engine::TypeBuilder<AddingOutFitToButton>& t) {
    t.Field("currBtn", &Self::currBtn)
        .Field("HeadOutfit", &Self::HeadOutfit)
        .Field("LeftArmOutfit", &Self::LeftArmOutfit)
        .Field("LeftHandOutfit", &Self::LeftHandOutfit)
        .Field("RightArmOutfit", &Self::RightArmOutfit)
        .Field("RightHandOutfit", &Self::RightHandOutfit)
        .Field("LeftLegOutfit", &Self::LeftLegOutfit)
        .Field("RightLegOutfit", &Self::RightLegOutfit)
        .Field("BodyOutfit", &Self::BodyOutfit)
        .Field("Tail", &Self::Tail)
        .Field("Back", &Self::Back)
        .Field("EquipedIcon", &Self::EquipedIcon)
        .Field("HeadObject", &Self::HeadObject)
        .Field("LeftArmsObject", &Self::LeftArmsObject)
        .Field("RightArmsObject", &Self::RightArmsObject)
        .Field("LeftHandObject", &Self::LeftHandObject)
        .Field("RightHandObject", &Self::RightHandObject)
        .Field("LeftLegObject", &Self::LeftLegObject)
        .Field("RightLegObject", &Self::RightLegObject)
        .Field("BodyObject", &Self::BodyObject)
        .Field("TailObject", &Self::TailObject)
        .Field("BackObject", &Self::BackObject)
        .Field("ItemCode", &Self::ItemCode)
        .Field("CostumeName", &Self::CostumeName)
        .Field("ccc", &Self::ccc)
        .Field("character_id", &Self::character_id)
        .Field("equipment_id", &Self::equipment_id)
        .Field("equ_type_id", &Self::equ_type_id)
        .Field("equ_part_id", &Self::equ_part_id);
}

// Until `startCalled_` is set OnEnable does nothing, so the first run of Initialise is launched
// from here alone and the button is not bound twice.
void AddingOutFitToButton::Start() {
    startCalled_ = true;
    initialising_ = StartCoroutine(Initialise());
}

void AddingOutFitToButton::OnEnable() {
    // The fitting room closed before the button was bound: its deactivation ended the task (and left the
    // loading flag set), so the button would never answer. Begin again.
    if (!startCalled_ || initialised_ || initialising_.Running()) return;
    // Without this reset LoadReferences would return at once on the stale flag, and the button
    // would be bound with its editor-set keys instead of the loaded names.
    isLoading = false;
    initialising_ = StartCoroutine(Initialise());
}

// Runs from the top on each launch, including the one second wait, and keeps no partial progress.
// `initialised_` is set on both ways out, so a finished run is not repeated when the panel opens
// again.
engine::Task AddingOutFitToButton::Initialise() {
    co_await engine::WaitForSeconds{1};
    auto initialised = engine::Content::InitializeAsync();
    co_await initialised;
    currBtn = GetComponent<engine::Button>();
    engine::GameObject* wardrobe = world().Find("FittingRoomController");
    CoC = wardrobe ? wardrobe->GetComponent<CharacterOutfitController>() : nullptr;
    if (!CoC) {
        engine::Log::Error("CharacterOutfitController not found on FittingRoomController!");
        // Giving up counts as initialised: no listener is added, and later enables do not search
        // again.
        initialised_ = true;
        co_return;
    }
    // Unlike the outfit controller above, a missing customization controller is only logged and
    // the binding goes on. An editor-set reference is kept as it is.
    if (!ccc) {
        // Looked up again: the first lookup may have been long before.
        if (engine::GameObject* again = world().Find("FittingRoomController")) {
            ccc = again->GetComponent<CharacterCustomizationController>();
            if (!ccc)
                engine::Log::Error("CharacterCustomizationController not found on FittingRoomController!");
        } else {
            engine::Log::Error("GameObject 'FittingRoomController' not found!");
        }
    }
    // Has to finish before the listener is added, because OnTap reads the keys this fills.
    co_await LoadReferences();
    // Set only after the load, so a run cut off while loading can be restarted. Nothing suspends
    // between here and AddListener, so no enable can slip in and start a second binding.
    initialised_ = true;
    if (engine::Button* button = currBtn.get()) {
        button->onClick.AddListener([this] { OnTap(); });
    } else {
        engine::Log::Warning("Button component not found on " + gameObject()->name());
    }
}

// Each load is awaited before the next begins, so the total wait is the sum of the single loads.
// For example, if HeadOutfit loads a template named "CowboyHat", HeadObject becomes "CowboyHat",
// while a slot without a valid reference keeps the key it had.
engine::Task AddingOutFitToButton::LoadReferences() {
    if (isLoading) co_return;
    isLoading = true;
    for (const OutfitSlot& slot : kSlots) {
        const engine::AssetReference& reference = this->*slot.reference;
        if (!reference.RuntimeKeyIsValid()) {
            engine::Log::Warning(std::string(slot.label) + " is null. Skipping load.");
            continue;
        }
        auto load = engine::Content::LoadAssetAsync<engine::ObjectTemplate>(reference.RuntimeKey());
        co_await load;
        // A failed load keeps the editor-set key.
        if (const engine::ObjectTemplate* loaded = load.Result()) this->*slot.key = loaded->name();
    }
    // Reached only when the loop runs to its end; a task stopped at one of the awaits leaves the
    // flag true, which OnEnable allows for.
    isLoading = false;
}

void AddingOutFitToButton::OnTap() {
    UpdatingOutfit(HeadObject, BodyObject, LeftArmsObject, LeftHandObject, RightArmsObject, RightHandObject,
                   LeftLegObject, RightLegObject, BackObject, TailObject, ItemCode);
}

// All eleven parameters are strings, so the compiler cannot catch a swap. The order is head, body,
// arms and hands, legs, back, tail, which differs from the loading order in `kSlots`.
void AddingOutFitToButton::UpdatingOutfit(const std::string& head, const std::string& body,
                                          const std::string& leftarms, const std::string& lefthand,
                                          const std::string& rightarms, const std::string& righthand,
                                          const std::string& leftleg, const std::string& rightleg,
                                          const std::string& back, const std::string& tail,
                                          const std::string& itemCode) {
    if (CharacterOutfitController* outfits = CoC.get()) {
        // Started on the controller and not on this button, so the attaching belongs to the
        // component that owns the slots. If the controller is gone, the error is logged and the
        // item is still recorded and posted.
        outfits->StartCoroutine(outfits->AttachItemToObject(
            head, body, leftarms, lefthand, rightarms, righthand, leftleg, rightleg, back, tail, itemCode));
    } else {
        engine::Log::Error("CharacterOutfitController (CoC) is null!");
    }

    // Equipped at once, so a return to the main scene restores this item before the service answers.
    ReceivingCostumeDataFromServer::ClearTata();
    // The list gets exactly one entry because CharacterCostumeData reads only the first one when
    // it restores a costume.
    CostumeData equipped;
    equipped.character_id = character_id;
    equipped.equipment_id = equipment_id;
    equipped.equipment_type_id = equ_type_id;
    equipped.equipment_part_id = equ_part_id;
    ReceivingCostumeDataFromServer::tata =
        GettingInfoFromReact_Costume{true, "Updated from FittingRoom", std::vector<CostumeData>{equipped}};

    ReceivingCostumeDataFromServer::UpdatingEquipmentToURL(*this, character_id, equipment_id, equ_type_id,
                                                           equ_part_id);

    // The static name is set before the companion is looked up, so it holds the new costume even
    // when no companion is in the world.
    BEXO_LightController::CostumeName = CostumeName;
    if (engine::GameObject* companion = world().Find("BEXO_v4(Clone)")) {
        if (auto* lights = companion->GetComponent<BEXO_LightController>()) {
            lights->ChangeCondition_Main(BEXO_LightController::CostumeName);
        }
    }
}

void AddingOutFitToButton::ReleaseAsset(const engine::AssetReference& /*assetRef*/) {}

void AddingOutFitToButton::OnDestroy() {
    // The tap listener captures `this`, so it must not outlive the component. The call empties the
    // button's whole click list, including listeners added elsewhere.
    if (engine::Button* button = currBtn.get()) button->onClick.RemoveAllListeners();
}

/*
 * Dresses the companion by loading up to ten objects into named slots of its body, one at a time,
 * in a coroutine. The body has to be assigned first, because that search supplies the slot
 * transforms the objects are parented to. A reset empties the slots and raises a generation
 * number; a running attachment compares that number with its own after each load and gives up when
 * they differ. An attachment that reaches the end writes the whole outfit to the costume record,
 * then either saves it or, for the first one, shows the equip icon. One table of member pointers
 * drives searching, loading, clearing and recording.
 */
#include "module/wardrobe/CharacterOutfitController.h"

#include <array>
#include <utility>

#include "engine/content/Content.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/tween/Tweens.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterCostumeData.h"

ENGINE_REGISTER_COMPONENT(CharacterOutfitController)

namespace {

using Self = CharacterOutfitController;
using engine::Log;

// Ties together what belongs to one slot: the name or tag to search for, the transform found, the
// key last requested and the field in the costume record.
struct Slot {
    std::string_view searchKey;
    engine::Ref<engine::Transform> Self::*position;
    std::string Self::*keyField;
    std::string CharacterCustomizationData::*recordField;
};

// Attachment order: the tail before the back.
constexpr std::array<Slot, 10> kSlots = {{
    {"Head", &Self::HeadPosition, &Self::HeadObject, &CharacterCustomizationData::headTemplateName},
    {"Body", &Self::BodyPosition, &Self::BodyObject, &CharacterCustomizationData::bodyTemplateName},
    {"LeftArm", &Self::LeftArmsPosition, &Self::LeftArmsObject,
     &CharacterCustomizationData::LeftArmsTemplateName},
    {"LeftHand", &Self::LeftHandPosition, &Self::LeftHandObject,
     &CharacterCustomizationData::LeftHandTemplateName},
    {"RightArm", &Self::RightArmsPosition, &Self::RightArmsObject,
     &CharacterCustomizationData::RightArmsTemplateName},
    {"RightHand", &Self::RightHandPosition, &Self::RightHandObject,
     &CharacterCustomizationData::RightHandTemplateName},
    {"LeftLeg", &Self::LeftLegPosition, &Self::LeftLegObject,
     &CharacterCustomizationData::LeftLegTemplateName},
    {"RightLeg", &Self::RightLegPosition, &Self::RightLegObject,
     &CharacterCustomizationData::RightLegTemplateName},
    {"Tail", &Self::TailPosition, &Self::TailObject, &CharacterCustomizationData::TailTemplateName},
    {"Back", &Self::BackPosition, &Self::BackObject, &CharacterCustomizationData::BackTemplateName},
}};
// Indices into kSlots; they must change along with the order of its last two rows.
constexpr size_t kTail = 8, kBack = 9;

// Emptying goes back before tail, unlike attaching.
constexpr std::array<size_t, 10> kClearOrder = {0, 1, 2, 3, 4, 5, 6, 7, kBack, kTail};

// The position of a code is also its index in EquipIcon, so the two lists must keep the same
// order.
constexpr std::string_view kIconCodes[] = {"Default", "Tomato_001", "Cat_001", "Brocolli_001"};

// Gives null for a missing parent as well as for a missing child, so callers need only one test.
engine::Transform* DirectChild(const engine::Ref<engine::Transform>& parent, std::string_view name) {
    return parent ? parent->Find(name) : nullptr;
}

}  // namespace

void CharacterOutfitController::Describe(engine::TypeBuilder<CharacterOutfitController>& t) {
    t.Field("ItemCurrentCode", &Self::ItemCurrentCode)
        .Field("initialSpawn", &Self::initialSpawn)
        .Field("EquipIcon", &Self::EquipIcon)
        .Method("AssigningBody", &Self::AssigningBody)
        .Method("ResetAllItem", &Self::ResetAllItem)
        .Method("EnablInitialEquipIcon", &Self::EnablInitialEquipIcon)
        .Method("HideHandObject", &Self::HideHandObject)
        .Method("SHowHandObject", &Self::SHowHandObject)
        .Method("AttachingItemToTransform", &Self::AttachingItemToTransform)
        .Method("UpdateCostume", &Self::UpdateCostume);
}

// Stays null when the object has no costume component; attachments then still dress the companion
// but record and save nothing.
void CharacterOutfitController::Start() {
    CCData = GetComponent<CharacterCostumeData>();
}

// Call this before attaching. With a null body it returns early, and the slot transforms of an
// earlier body stay in place.
void CharacterOutfitController::AssigningBody(engine::Transform* thisBody) {
    MainBody = thisBody;
    if (!MainBody) {
        Log::Error("MainBody is not assigned!");
        return;
    }
    // Each slot is overwritten, so one that is not found under the new body becomes null instead
    // of keeping the old transform.
    for (const Slot& slot : kSlots)
        this->*slot.position = FindChildByNameOrTag(MainBody.get(), slot.searchKey);
}

engine::Transform* CharacterOutfitController::FindChildByNameOrTag(engine::Transform* parent,
                                                                   std::string_view searchKey) {
    if (!parent) return nullptr;
    engine::Transform* found = nullptr;
    // The lambda receives itself as a parameter because it cannot refer to itself by name. The
    // first match ends the whole walk, so a match deep under the first child wins over one
    // directly on the second child.
    const auto walk = [&](auto&& self, engine::Transform* node) -> bool {
        if (node->gameObject()->name() == searchKey || node->gameObject()->CompareTag(searchKey)) {
            found = node;
            return true;
        }
        for (engine::Transform* child : node->children()) {
            if (self(self, child)) return true;
        }
        return false;
    };
    if (walk(walk, parent)) return found;
    Log::Warning("Child with name or tag '" + std::string(searchKey) + "' not found in " +
                 parent->gameObject()->name());
    return nullptr;
}

// The strings are taken by value because the coroutine keeps using them after the caller has
// returned.
engine::Task CharacterOutfitController::AttachItemToObject(std::string head, std::string body,
                                                           std::string leftarms, std::string lefthand,
                                                           std::string rightarms, std::string righthand,
                                                           std::string leftleg, std::string rightleg,
                                                           std::string back, std::string tail,
                                                           std::string itemCode) {
    Counter counter;
    // Remembers which reset this attachment belongs to; every later check compares against this
    // copy.
    counter.generation = attachGeneration_;
    // The component's first attachment (the restore's) is shown and not saved. It is the first one begun,
    // not the first one done: a tap that resets the slots and supersedes it is the user's choice, saved.
    const bool initial = initialSpawn == 0 && !initialBegun_;
    // Set before the first wait, so a second attachment started while this one is loading does not
    // count as the first too.
    initialBegun_ = true;
    // In attachment order, as kSlots.
    const std::array<std::string, 10> keys = {head,      body,    leftarms, lefthand, rightarms,
                                              righthand, leftleg, rightleg, tail,     back};
    // The parameters end with back, tail but the keys with tail, back, to match kSlots index by
    // index. Each slot is awaited before the next begins, and a failed one does not stop the rest.
    for (size_t i = 0; i < kSlots.size(); ++i) {
        co_await LoadSlot(keys[i], this->*kSlots[i].position, kSlots[i].keyField, counter);
        // A reset since this attachment began (a newer outfit on its way) supersedes it: two overlapping
        // attachments would otherwise both land and dress the slots twice.
        if (counter.generation != attachGeneration_) {
            // The first attachment counts as finished even when superseded. It leaves without
            // touching the record, the file or the icon.
            if (initial) initialSpawn = 1;
            co_return;
        }
    }

    // Empty keys count on both sides: three objects and seven empty keys give 10 of 10. If one of
    // the three fails, the counts are 9 and 10 and the scaling effects are skipped, but recording
    // still follows.
    if (counter.partsToLoad == counter.partsLoaded) {
        if (engine::Transform* indicator = DirectChild(MainBody, "Loading_free_yellow")) {
            engine::tween::Scale(*indicator, engine::Vector3{0, 0, 0}, 0.1f);
        }
        if (DeafultModeController::_isLobby) {
            if (engine::Transform* holder = DirectChild(MainBody, "BEXO_Holder")) {
                // The delay equals the indicator's shrink time, so the holder starts to grow as
                // the indicator reaches zero.
                engine::tween::Scale(*holder, engine::Vector3{1, 1, 1}, 0.1f).SetDelay(0.1f);
            }
        }
        Log::Info("Loaded all");
    } else {
        Log::Info(std::to_string(counter.partsLoaded) + "    " + std::to_string(counter.partsToLoad));
    }

    if (CCData) {
        CharacterCustomizationData& record = CCData->CCD;
        // Writes the requested keys of all ten slots, empty ones included, so nothing of the
        // previous outfit remains in the record.
        for (size_t i = 0; i < kSlots.size(); ++i) record.*kSlots[i].recordField = keys[i];
        record.id = itemCode.empty() ? "Default" : itemCode;
    }
    if (!initial) {
        // Must come after the record is filled, since the file is written from it.
        if (CCData) CCData->SaveCustomizationData();
    } else {
        initialSpawn = 1;
        EnablInitialEquipIcon();
    }

    // Gives the indicator its 0.1 s to shrink before it is destroyed.
    co_await engine::WaitForSeconds{0.1f};

    // Looked up again because the object may have gone during the wait. It is removed even when
    // some parts failed to load.
    if (engine::Transform* indicator = DirectChild(MainBody, "Loading_free_yellow")) {
        world().Destroy(indicator->gameObject());
    }
    // The flag is set only once an effect was found and played, so a body without one leaves the
    // dust for a later attachment.
    if (!_isFirstTime) {
        engine::Transform* dust = DirectChild(MainBody, "Dust_PS");
        if (auto* effect = dust ? dust->gameObject()->GetComponent<engine::ParticleSystem>() : nullptr) {
            effect->Play();
            _isFirstTime = true;
        }
    }
}

// The counter is a reference into the caller's coroutine frame, which stays alive because the
// caller awaits this task.
engine::Task CharacterOutfitController::LoadSlot(std::string key, engine::Ref<engine::Transform> slot,
                                                 std::string CharacterOutfitController::*keyField,
                                                 Counter& counter) {
    ++counter.partsToLoad;
    if (key.empty()) {
        ++counter.partsLoaded;
        co_return;
    }
    // Set before the load, so the field names the requested object even if loading fails.
    this->*keyField = key;
    // Placed by its own local placement under the slot; without a slot it lands at the scene's top level.
    auto instance = engine::Content::InstantiateAsync(key, slot.get(), false);
    co_await instance;
    // A reset during the load emptied the slots without this object, so it is released here;
    // otherwise it would stay beside the next outfit. The result is null after a failed load.
    if (counter.generation != attachGeneration_) {
        if (engine::GameObject* late = instance.Result()) engine::Content::ReleaseInstance(late);
        co_return;
    }
    if (instance.Status() == engine::AsyncOperationStatus::Succeeded) {
        ++counter.partsLoaded;
    } else {
        Log::Error("Failed to instantiate: " + key);
    }
}

// Does not empty the slots. Without ResetAllItem beforehand, the new objects join those already
// there and an attachment still running is not superseded.
void CharacterOutfitController::StartAttachingItems(std::string head, std::string body, std::string leftarms,
                                                    std::string lefthand, std::string rightarms,
                                                    std::string righthand, std::string leftleg,
                                                    std::string rightleg, std::string back, std::string tail,
                                                    std::string itemCode) {
    StartCoroutine(AttachItemToObject(std::move(head), std::move(body), std::move(leftarms),
                                      std::move(lefthand), std::move(rightarms), std::move(righthand),
                                      std::move(leftleg), std::move(rightleg), std::move(back),
                                      std::move(tail), std::move(itemCode)));
}

void CharacterOutfitController::ResetAllItem() {
    Log::Info("clearing costume");
    // An attachment begun at generation 3 sees 4 after its current load and stops.
    ++attachGeneration_;
    for (size_t i : kClearOrder) Clear((this->*kSlots[i].position).get());
    // Only the component's own keys are cleared; the costume record keeps the old outfit until the
    // next attachment finishes.
    for (const Slot& slot : kSlots) (this->*slot.keyField).clear();
    for (const auto& icon : EquipIcon) {
        if (icon) icon->SetActive(false);
    }
}

// Returns the parent whether or not it had children, so null means only that there was no parent.
engine::Transform* CharacterOutfitController::Clear(engine::Transform* parent) {
    if (!parent) return nullptr;
    if (parent->childCount() == 0) return parent;
    // Collected first because removing children changes the list being walked. The references also
    // let the loop below skip a child that has already gone.
    std::vector<engine::Ref<engine::GameObject>> children;
    children.reserve(parent->childCount());
    for (engine::Transform* child : parent->children()) children.emplace_back(child->gameObject());
    for (const auto& child : children) {
        // Releasing a catalogue instance destroys it; anything else is destroyed here.
        if (child && !engine::Content::ReleaseInstance(child.get())) world().Destroy(child.get());
    }
    return parent;
}

// Uses ItemCurrentCode, not the code of the outfit just attached. "Cat_001" is at index 2 and
// shows EquipIcon[2]; a code outside the list shows nothing. Other icons are not hidden here.
void CharacterOutfitController::EnablInitialEquipIcon() {
    for (size_t i = 0; i < std::size(kIconCodes); ++i) {
        if (ItemCurrentCode != kIconCodes[i]) continue;
        // The icon list is filled in the editor and may be shorter than the code list or have
        // empty entries.
        if (i < EquipIcon.size() && EquipIcon[i]) EquipIcon[i]->SetActive(true);
        return;
    }
}

// Only deactivates the objects; they stay in their slots with their keys, so SHowHandObject can
// bring them back without loading.
void CharacterOutfitController::HideHandObject() {
    SetHandObjectsActive(false);
}

void CharacterOutfitController::SHowHandObject() {
    SetHandObjectsActive(true);
}

// Acts on the children present at the call and keeps no memory of their earlier state, so showing
// also activates a child that was inactive before hiding.
void CharacterOutfitController::SetHandObjectsActive(bool active) {
    for (const engine::Ref<engine::Transform>* hand : {&LeftHandPosition, &RightHandPosition}) {
        if (!*hand) continue;
        // A copy: activation hooks may add or remove children.
        const std::vector<engine::Transform*> children = (*hand)->children();
        for (engine::Transform* child : children) child->gameObject()->SetActive(active);
    }
}

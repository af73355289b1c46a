/*
 * Moves a costume's materials onto the companion in two separate steps. Loading fills ten current
 * slots from asset keys as each load completes, and applying later copies a slot's shader and
 * shared properties into the companion's own material. Nothing ties the second step to the first
 * except time: the delayed entry points wait 0.1 or 0.15 s and then use what the slots hold.
 * Loading for a button press also writes the keys into the costume record on the sibling
 * component, while the restore path leaves that record alone.
 */
#include "module/wardrobe/CharacterCustomizationController.h"

#include "engine/content/Content.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "module/wardrobe/CharacterCostumeData.h"

ENGINE_REGISTER_COMPONENT(CharacterCustomizationController)

namespace {

using Self = CharacterCustomizationController;
using MaterialSlot = engine::Ref<engine::Material> Self::*;

// The ten parts in the order every operation takes its keys.
struct Part {
    // Pointers to members, not to objects, so one constant table serves any instance of the
    // component.
    MaterialSlot current;
    std::string CharacterCustomizationData::*recordField;
};

// The row index is the key index in LoadAll, so this order must match both argument lists below:
// keys[4] is the left finger and goes to CurrentLeftFinger and LeftFingerMaterialName. The centre
// point is last here, although the field list and DelayedMultiChange put it fourth.
constexpr Part kParts[10] = {
    {&Self::CurrentHeadMat, &CharacterCustomizationData::HeadMaterialName},
    {&Self::CurrentBodyMat, &CharacterCustomizationData::BodyMaterialName},
    {&Self::CurrentUpperBodyMat, &CharacterCustomizationData::UpperBodyMaterialName},
    {&Self::CurrentLeftArms, &CharacterCustomizationData::LeftArmsMaterialName},
    {&Self::CurrentLeftFinger, &CharacterCustomizationData::LeftFingerMaterialName},
    {&Self::CurrentLeftLeg, &CharacterCustomizationData::LeftLegMaterialName},
    {&Self::CurrentRightArms, &CharacterCustomizationData::RightArmsMaterialName},
    {&Self::CurrentRightFinger, &CharacterCustomizationData::RightFingerMaterialName},
    {&Self::CurrentRightLeg, &CharacterCustomizationData::RightLegMaterialName},
    {&Self::CurrentCenterpointMat, &CharacterCustomizationData::CenterpointMaterialName},
};

}  // namespace

void CharacterCustomizationController::Describe(engine::TypeBuilder<CharacterCustomizationController>& t) {
    // The ChangeColour_ methods pass some of these names to Invoke as plain strings, which the
    // compiler cannot check; rename a method in both places.
    t.Field("CurrentHeadMat", &Self::CurrentHeadMat)
        .Field("CurrentBodyMat", &Self::CurrentBodyMat)
        .Field("CurrentUpperBodyMat", &Self::CurrentUpperBodyMat)
        .Field("CurrentCenterpointMat", &Self::CurrentCenterpointMat)
        .Field("CurrentLeftArms", &Self::CurrentLeftArms)
        .Field("CurrentRightArms", &Self::CurrentRightArms)
        .Field("CurrentLeftLeg", &Self::CurrentLeftLeg)
        .Field("CurrentRightLeg", &Self::CurrentRightLeg)
        .Field("CurrentLeftFinger", &Self::CurrentLeftFinger)
        .Field("CurrentRightFinger", &Self::CurrentRightFinger)
        .Field("Head", &Self::Head)
        .Field("Body", &Self::Body)
        .Field("UpperBody", &Self::UpperBody)
        .Field("OuterEar", &Self::OuterEar)
        .Field("InnerEar", &Self::InnerEar)
        .Field("Centerpoint", &Self::Centerpoint)
        .Field("LeftArms", &Self::LeftArms)
        .Field("RightArms", &Self::RightArms)
        .Field("LeftLeg", &Self::LeftLeg)
        .Field("RightLeg", &Self::RightLeg)
        .Field("LeftFinger", &Self::LeftFinger)
        .Field("RightFinger", &Self::RightFinger)
        .Method("DelayedMultiChange", &Self::DelayedMultiChange)
        .Method("ChangeWholeBodyMaterial", &Self::ChangeWholeBodyMaterial)
        .Method("ChangingHead", &Self::ChangingHead)
        .Method("ChangingBody", &Self::ChangingBody)
        .Method("ChangingUpperBody", &Self::ChangingUpperBody)
        .Method("ChangingCenterPoint", &Self::ChangingCenterPoint)
        .Method("ChangingLeftArms", &Self::ChangingLeftArms)
        .Method("ChangingLeftLegs", &Self::ChangingLeftLegs)
        .Method("ChangingRightArms", &Self::ChangingRightArms)
        .Method("ChangingRightLeg", &Self::ChangingRightLeg)
        .Method("ChangingLeftFinger", &Self::ChangingLeftFinger)
        .Method("ChangingRightFinger", &Self::ChangingRightFinger)
        .Method("ChangeColour_Head", &Self::ChangeColour_Head)
        .Method("ChangeColour_Body", &Self::ChangeColour_Body)
        .Method("ChangeColour_UpperBody", &Self::ChangeColour_UpperBody)
        .Method("ChangeColour_CenterPoint", &Self::ChangeColour_CenterPoint)
        .Method("ChangeColour_LeftArms", &Self::ChangeColour_LeftArms)
        .Method("ChangeColour_LeftLegs", &Self::ChangeColour_LeftLegs)
        .Method("ChangeColour_RightArms", &Self::ChangeColour_RightArms)
        .Method("ChangeColour_RightLegs", &Self::ChangeColour_RightLegs)
        .Method("ChangeColour_LeftFinger", &Self::ChangeColour_LeftFinger)
        .Method("ChangeColour_RightFinger", &Self::ChangeColour_RightFinger);
}

// The lookup gives null when the object has no costume component; LoadAll then tries again for a
// recorded load and otherwise skips the recording.
void CharacterCustomizationController::Start() {
    CCD = GetComponent<CharacterCostumeData>();
}

// Only fills the slots and the record. The companion looks the same until one of the apply methods
// runs, and the costume file is not written from here.
void CharacterCustomizationController::ReceivingNewMaterial(
    const std::string& headMat, const std::string& bodyMat, const std::string& upperBodyMat,
    const std::string& leftArmsMat, const std::string& leftFingerMat, const std::string& leftLegMat,
    const std::string& rightArmsMat, const std::string& rightFingerMat, const std::string& rightLegMat,
    const std::string& centerpointMat) {
    // All arguments are strings, so a swapped pair still compiles; keep them in kParts order.
    LoadAll({headMat, bodyMat, upperBodyMat, leftArmsMat, leftFingerMat, leftLegMat, rightArmsMat,
             rightFingerMat, rightLegMat, centerpointMat},
            true);
}

// Leaves the record as it is, because the keys come from the equipped costume and not from a new
// choice.
void CharacterCustomizationController::UpdatePreviousMaterial(
    const std::string& headMat, const std::string& bodyMat, const std::string& upperBodyMat,
    const std::string& leftArmsMat, const std::string& leftFingerMat, const std::string& leftLegMat,
    const std::string& rightArmsMat, const std::string& rightFingerMat, const std::string& rightLegMat,
    const std::string& centerpointMat) {
    LoadAll({headMat, bodyMat, upperBodyMat, leftArmsMat, leftFingerMat, leftLegMat, rightArmsMat,
             rightFingerMat, rightLegMat, centerpointMat},
            false);
}

// Starts one load per key without waiting for any of them, so the slots fill in whatever order the
// loads complete. Until its load completes, a slot keeps its previous material.
void CharacterCustomizationController::LoadAll(const std::array<std::string, 10>& keys, bool record) {
    // A button may be pressed before this component's Start.
    if (record && !CCD) CCD = GetComponent<CharacterCostumeData>();
    // The callbacks can run after this component is gone. They hold this reference and test it
    // instead of using a bare `this`.
    const engine::Ref<Self> self(this);
    for (size_t i = 0; i < keys.size(); ++i) {
        const Part& part = kParts[i];
        auto load = engine::Content::LoadAssetAsync<engine::Material>(keys[i]);
        // Overlapping loads of one part: the one that completes last wins. A failed one empties the slot.
        load.Completed([self, slot = part.current](const engine::AsyncHandle<engine::Material*>& done) {
            if (self) (*self).*slot = done.Result();
        });
        // Recorded at the request, not at completion, so the record names the requested key even
        // if that load later fails.
        if (record && CCD) CCD->CCD.*part.recordField = keys[i];
    }
}

// The delay runs from the call and does not wait for loads. With 0.15 s, a material that arrives
// after 0.12 s is applied, while one that arrives after 0.2 s stays in its slot until the next
// apply.
engine::Task CharacterCustomizationController::DelayedMultiChange(float delay) {
    co_await engine::WaitForSeconds{delay};
    // Each call handles its own slot and target, so a part that is skipped does not stop the ones
    // after it.
    ChangingHead();
    ChangingBody();
    ChangingUpperBody();
    ChangingCenterPoint();
    ChangingLeftArms();
    ChangingLeftLegs();
    ChangingRightArms();
    ChangingRightLeg();
    ChangingLeftFinger();
    ChangingRightFinger();
}

// A second call within the delay starts a second pass, which applies the slots again as they are
// by then.
void CharacterCustomizationController::ChangeWholeBodyMaterial() {
    StartCoroutine(DelayedMultiChange(0.15f));
}

// Changes the target material in place, so the reference to it stays the same. Returns true only
// when both materials exist and the copy was made.
bool CharacterCustomizationController::Apply(const engine::Ref<engine::Material>& current,
                                             const engine::Ref<engine::Material>& target) {
    // Tested before the target, so an empty slot is logged even when the scene has no material for
    // that part.
    if (!current) {
        engine::Log::Error("Cannot change material! CurrentMat is null.");
        return false;
    }
    // A scene without this body part's material has nothing to recolour.
    if (!target) return false;
    // The shader goes first so that the property copy matches against the new shader's properties
    // and not those of the old one.
    target->setShader(current->shader());
    target->CopyMatchingPropertiesFrom(*current);
    return true;
}

// This and the next methods each pair one loaded slot with the companion's material for the same
// part. They act at once, and with an empty slot they log an error and change nothing.
void CharacterCustomizationController::ChangingHead() {
    Apply(CurrentHeadMat, Head);
}
void CharacterCustomizationController::ChangingBody() {
    Apply(CurrentBodyMat, Body);
}
void CharacterCustomizationController::ChangingUpperBody() {
    Apply(CurrentUpperBodyMat, UpperBody);
}
void CharacterCustomizationController::ChangingCenterPoint() {
    Apply(CurrentCenterpointMat, Centerpoint);
}
void CharacterCustomizationController::ChangingLeftArms() {
    Apply(CurrentLeftArms, LeftArms);
}
void CharacterCustomizationController::ChangingLeftLegs() {
    Apply(CurrentLeftLeg, LeftLeg);
}
void CharacterCustomizationController::ChangingRightArms() {
    Apply(CurrentRightArms, RightArms);
}
void CharacterCustomizationController::ChangingRightLeg() {
    Apply(CurrentRightLeg, RightLeg);
}
void CharacterCustomizationController::ChangingLeftFinger() {
    Apply(CurrentLeftFinger, LeftFinger);
}

void CharacterCustomizationController::ChangingRightFinger() {
    // A true result guarantees that both references are set, which the two name() calls in the log
    // line rely on.
    if (Apply(CurrentRightFinger, RightFinger)) {
        engine::Log::Info(RightFinger->name() + "    " + CurrentRightFinger->name());
    }
}

// The slot is read when the delayed call runs, not now, so a load that completes within the 0.1 s
// is still picked up. The other ChangeColour_ methods work the same way.
void CharacterCustomizationController::ChangeColour_Head() {
    Invoke("ChangingHead", 0.1f);
}
void CharacterCustomizationController::ChangeColour_Body() {
    Invoke("ChangingBody", 0.1f);
}
void CharacterCustomizationController::ChangeColour_UpperBody() {
    Invoke("ChangingUpperBody", 0.1f);
}
void CharacterCustomizationController::ChangeColour_CenterPoint() {
    Invoke("ChangingCenterPoint", 0.1f);
}
void CharacterCustomizationController::ChangeColour_LeftArms() {
    Invoke("ChangingLeftArms", 0.1f);
}
void CharacterCustomizationController::ChangeColour_LeftLegs() {
    Invoke("ChangingLeftLegs", 0.1f);
}
void CharacterCustomizationController::ChangeColour_RightArms() {
    Invoke("ChangingRightArms", 0.1f);
}
void CharacterCustomizationController::ChangeColour_RightLegs() {
    // The target name is singular here but plural for the left leg ("ChangingLeftLegs"); the
    // string has to follow the method's exact spelling.
    Invoke("ChangingRightLeg", 0.1f);
}
void CharacterCustomizationController::ChangeColour_LeftFinger() {
    Invoke("ChangingLeftFinger", 0.1f);
}
void CharacterCustomizationController::ChangeColour_RightFinger() {
    Invoke("ChangingRightFinger", 0.1f);
}

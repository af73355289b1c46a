#pragma once
// Body-part materials on "FittingRoomController": loads a costume's ten materials from the content
// catalogue by asset key into the current slots (all ten loads at once, never released), and later copies
// each slot's shader and the properties both materials share onto the companion's own body-part material.
// Main thread only; load completions arrive between frames.
#include <array>
#include <string>

#include "engine/core/Component.h"

namespace engine {
class Material;
}
class CharacterCostumeData;

class CharacterCustomizationController : public engine::Component {
    ENGINE_COMPONENT(CharacterCustomizationController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CharacterCustomizationController>& t);

    // The last material loaded per part (empty after a failed load).
    engine::Ref<engine::Material> CurrentHeadMat;
    engine::Ref<engine::Material> CurrentBodyMat;
    engine::Ref<engine::Material> CurrentUpperBodyMat;
    engine::Ref<engine::Material> CurrentCenterpointMat;
    engine::Ref<engine::Material> CurrentLeftArms;
    engine::Ref<engine::Material> CurrentRightArms;
    engine::Ref<engine::Material> CurrentLeftLeg;
    engine::Ref<engine::Material> CurrentRightLeg;
    engine::Ref<engine::Material> CurrentLeftFinger;
    engine::Ref<engine::Material> CurrentRightFinger;
    // Editor-set: the companion's body-part materials. The ears are never changed.
    engine::Ref<engine::Material> Head;
    engine::Ref<engine::Material> Body;
    engine::Ref<engine::Material> UpperBody;
    engine::Ref<engine::Material> OuterEar;
    engine::Ref<engine::Material> InnerEar;
    engine::Ref<engine::Material> Centerpoint;
    engine::Ref<engine::Material> LeftArms;
    engine::Ref<engine::Material> RightArms;
    engine::Ref<engine::Material> LeftLeg;
    engine::Ref<engine::Material> RightLeg;
    engine::Ref<engine::Material> LeftFinger;
    engine::Ref<engine::Material> RightFinger;
    engine::Ref<CharacterCostumeData> CCD;

    void Start() override;

    // Loads the ten materials and records their keys in the costume record at once (material buttons).
    void ReceivingNewMaterial(const std::string& headMat, const std::string& bodyMat,
                              const std::string& upperBodyMat, const std::string& leftArmsMat,
                              const std::string& leftFingerMat, const std::string& leftLegMat,
                              const std::string& rightArmsMat, const std::string& rightFingerMat,
                              const std::string& rightLegMat, const std::string& centerpointMat);
    // Loads the ten materials; records nothing (the restore step).
    void UpdatePreviousMaterial(const std::string& headMat, const std::string& bodyMat,
                                const std::string& upperBodyMat, const std::string& leftArmsMat,
                                const std::string& leftFingerMat, const std::string& leftLegMat,
                                const std::string& rightArmsMat, const std::string& rightFingerMat,
                                const std::string& rightLegMat, const std::string& centerpointMat);
    // After `delay` seconds applies all ten parts with whatever their slots hold then.
    engine::Task DelayedMultiChange(float delay);
    // Starts DelayedMultiChange(0.15) on this component.
    void ChangeWholeBodyMaterial();

    // Apply one part.
    void ChangingHead();
    void ChangingBody();
    void ChangingUpperBody();
    void ChangingCenterPoint();
    void ChangingLeftArms();
    void ChangingLeftLegs();
    void ChangingRightArms();
    void ChangingRightLeg();
    void ChangingLeftFinger();
    void ChangingRightFinger();

    // Applies a single body part after 0.1 s.
    void ChangeColour_Head();
    void ChangeColour_Body();
    void ChangeColour_UpperBody();
    void ChangeColour_CenterPoint();
    void ChangeColour_LeftArms();
    void ChangeColour_LeftLegs();
    void ChangeColour_RightArms();
    void ChangeColour_RightLegs();
    void ChangeColour_LeftFinger();
    void ChangeColour_RightFinger();

private:
    void LoadAll(const std::array<std::string, 10>& keys, bool record);
    static bool Apply(const engine::Ref<engine::Material>& current,
                      const engine::Ref<engine::Material>& target);
};

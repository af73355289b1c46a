/*
 * Checks how costume materials are loaded into ten slots and then copied onto the companion's body
 * parts. Loading and applying are separate steps: a load fills its slot some time after the call,
 * and an apply uses whatever the slot holds at that moment. The cases therefore step simulated
 * time to either side of each delay. They also cover failed loads, which empty their slot and cost
 * only their own part, and the recording of material keys, which happens in one of the two loading
 * calls.
 */
#include "module/wardrobe/CharacterCustomizationController.h"

#include <gtest/gtest.h>

#include "WardrobeScene.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "module/wardrobe/CharacterCostumeData.h"

namespace {

using wardrobe_test::WardrobeScene;
using Materials = CharacterCustomizationController;

// The shader of the loaded costume materials. Body parts start with "BEXO/Body", so the shader
// name alone tells whether a part has been recoloured.
constexpr const char* kLit = "Companion/Lit";

// Starts loading the wizard costume, whose ten keys are nine times "Wizard" and the centre point's
// own. The left finger's key can be replaced to make that single load fail.
void LoadWizard(Materials& m, const std::string& leftFinger = "Wizard") {
    m.UpdatePreviousMaterial("Wizard", "Wizard", "Wizard", "Wizard", leftFinger, "Wizard", "Wizard", "Wizard",
                             "Wizard", "Wizard_Centerpoint");
}

// Looks at the shader only, so it holds for any costume material using kLit and does not tell
// which one was applied.
bool Recoloured(const WardrobeScene& scene, const char* part) {
    return scene.BodyPart(part)->shader()->name() == kLit;
}

// Follows one costume from the load call to the finished body, including what must stay as it was:
// properties the costume lacks, properties the body part lacks, and the ears.
TEST(CharacterCustomizationController, WizardMaterialsReachAllTenPartsAfterTheDelayButNotTheEars) {
    WardrobeScene scene("wizard");
    engine::ScopedLogCapture log;
    Materials& m = *scene.materials;
    LoadWizard(m);
    // The delay starts together with the loads, so they have 0.15 s to complete. The steps below
    // stop at 0.14 s, with slots filled and nothing applied, and at 0.16 s, with everything
    // applied.
    m.StartCoroutine(m.DelayedMultiChange(0.15f));
    EXPECT_FALSE(m.CurrentHeadMat);  // ten loads started, none completed within the call

    scene.StepFor(0.14);
    ASSERT_TRUE(m.CurrentHeadMat && m.CurrentCenterpointMat);
    EXPECT_FALSE(Recoloured(scene, "Head"));
    scene.StepFor(0.02);

    const engine::Material& wizard = *m.CurrentHeadMat;
    for (const char* part : {"Head", "Body", "UpperBody", "LeftArms", "LeftFinger", "LeftLeg", "RightArms",
                             "RightFinger", "RightLeg"}) {
        SCOPED_TRACE(part);
        const engine::Material& body = *scene.BodyPart(part);
        EXPECT_EQ(body.shader(), wizard.shader());
        EXPECT_EQ(body.GetColor("_BaseColor"), wizard.GetColor("_BaseColor"));
        EXPECT_FLOAT_EQ(body.GetFloat("_Smoothness"), wizard.GetFloat("_Smoothness"));
        // The outline width is the body part's own value, so it would be lost if the whole
        // material were replaced instead of copied property by property.
        EXPECT_FLOAT_EQ(body.GetFloat("_OutlineWidth"), 0.02f);
    }
    const engine::Material& centre = *scene.BodyPart("Centerpoint");
    EXPECT_EQ(m.CurrentCenterpointMat->name(), "Wizard_Centerpoint");
    EXPECT_EQ(centre.GetColor("_BaseColor"), m.CurrentCenterpointMat->GetColor("_BaseColor"));
    EXPECT_FALSE(centre.HasProperty("_EmissionColor"));  // the body part has no such property: none is added
    for (const char* ear : {"OuterEar", "InnerEar"}) {
        EXPECT_EQ(scene.BodyPart(ear)->shader()->name(), "BEXO/Body") << ear;
        EXPECT_EQ(scene.BodyPart(ear)->GetColor("_BaseColor"), engine::Color(0.5f, 0.5f, 0.5f, 1)) << ear;
    }
    // The complete log is compared, so a null-material message or a load error from any part would
    // fail here as well.
    EXPECT_EQ(log->Texts(), std::vector<std::string>{"BEXO_RightFinger    Wizard"});
    EXPECT_EQ(scene.costume->CCD.HeadMaterialName, "");  // loading for the restore records nothing
}

// The keys used here do not exist in the catalogue. This separates recording, which is done within
// the call, from loading, which fails later.
TEST(CharacterCustomizationController, ReceivingNewMaterialRecordsTheTenKeysEvenWhenEveryLoadFails) {
    WardrobeScene scene("receiving");
    Materials& m = *scene.materials;
    m.CurrentHeadMat = scene.BodyPart("InnerEar");  // something the failed load must clear
    m.ReceivingNewMaterial("h", "b", "ub", "la", "lf", "ll", "ra", "rf", "rl", "cp");
    // A reference to the live record. It is read before any step, so the keys must already be
    // there when the call returns.
    const CharacterCustomizationData& r = scene.costume->CCD;
    EXPECT_EQ((std::vector<std::string>{
                  r.HeadMaterialName, r.BodyMaterialName, r.UpperBodyMaterialName, r.LeftArmsMaterialName,
                  r.LeftFingerMaterialName, r.LeftLegMaterialName, r.RightArmsMaterialName,
                  r.RightFingerMaterialName, r.RightLegMaterialName, r.CenterpointMaterialName}),
              (std::vector<std::string>{"h", "b", "ub", "la", "lf", "ll", "ra", "rf", "rl", "cp"}));
    scene.StepFor(0.05);
    EXPECT_FALSE(m.CurrentHeadMat);

    // The capture starts only after the loads have failed, which keeps their messages out of the
    // exact count of ten below.
    engine::ScopedLogCapture log;
    // With a delay of 0 a single step is enough to apply all ten parts, and each finds its slot
    // empty and logs the message once.
    m.StartCoroutine(m.DelayedMultiChange(0));
    scene.world.Step(WardrobeScene::kStep);  // every slot is empty now
    EXPECT_EQ(log->Count("Cannot change material! CurrentMat is null."), 10u);
    EXPECT_EQ(log->Texts().size(), 10u);
}

TEST(CharacterCustomizationController, AnEmptyLeftFingerSlotFailsAloneAndTheOtherNineApply) {
    WardrobeScene scene("left_finger");
    engine::ScopedLogCapture log;
    Materials& m = *scene.materials;
    // The unknown key empties one slot while the others load as usual.
    LoadWizard(m, "NoSuchMaterial");
    m.ChangeWholeBodyMaterial();
    scene.StepFor(0.2);

    EXPECT_FALSE(m.CurrentLeftFinger);
    EXPECT_EQ(log->Count("Cannot change material! CurrentMat is null."), 1u);
    EXPECT_FALSE(Recoloured(scene, "LeftFinger"));
    for (const char* part : {"Head", "Body", "UpperBody", "Centerpoint", "LeftArms", "LeftLeg", "RightArms",
                             "RightLeg", "RightFinger"}) {
        EXPECT_TRUE(Recoloured(scene, part)) << part;
    }
}

// Shows that applying does not wait for a pending load: the head takes the material held before,
// and the new one reaches the slot afterwards.
TEST(CharacterCustomizationController, AnApplyBeforeTheLoadsCompleteUsesWhatTheSlotHeld) {
    WardrobeScene scene("early_apply");
    Materials& m = *scene.materials;
    // The test owns this material and the slot only refers to it, so it must stay alive until the
    // head has been recoloured. Its shader and its blue colour differ from both the body's and the
    // wizard's.
    auto previous = std::make_unique<engine::Material>("Previous", engine::Shader::Find("Old/Shader"));
    previous->SetColor("_BaseColor", engine::Color(0, 0, 1, 1));
    m.CurrentHeadMat = previous.get();
    LoadWizard(m);
    m.ChangingHead();
    EXPECT_EQ(scene.BodyPart("Head")->shader()->name(), "Old/Shader");
    EXPECT_EQ(scene.BodyPart("Head")->GetColor("_BaseColor"), engine::Color(0, 0, 1, 1));
    scene.StepFor(0.05);
    EXPECT_EQ(m.CurrentHeadMat->name(), "Wizard");
}

// Each delayed entry applies its own part, and only 0.1 s later.
TEST(CharacterCustomizationController, DelayedEntriesApplyTheirOwnPartOneTenthOfASecondLater) {
    // Entry names and part names are not spelled alike, for example ChangeColour_LeftLegs and
    // LeftLeg, so the pairs are written out instead of being derived.
    const std::pair<const char*, const char*> entries[] = {
        {"ChangeColour_Head", "Head"},
        {"ChangeColour_Body", "Body"},
        {"ChangeColour_UpperBody", "UpperBody"},
        {"ChangeColour_CenterPoint", "Centerpoint"},
        {"ChangeColour_LeftArms", "LeftArms"},
        {"ChangeColour_LeftLegs", "LeftLeg"},
        {"ChangeColour_RightArms", "RightArms"},
        {"ChangeColour_RightLegs", "RightLeg"},
        {"ChangeColour_LeftFinger", "LeftFinger"},
        {"ChangeColour_RightFinger", "RightFinger"},
    };
    for (const auto& [entry, part] : entries) {
        SCOPED_TRACE(entry);
        // A new scene for each entry, because a part recoloured by an earlier entry would hide one
        // that is recoloured by mistake.
        WardrobeScene scene("delayed");
        LoadWizard(*scene.materials);
        // The slots are filled first, so the time measured below is the entry's own delay and not
        // the loading.
        scene.StepFor(0.05);
        // The method is looked up by its name as text, so the compiler does not notice when one is
        // renamed; this table does.
        scene.fittingRoomController->SendMessage(entry);
        scene.StepFor(0.09);
        EXPECT_FALSE(Recoloured(scene, part));
        scene.StepFor(0.02);
        for (const char* other : {"Head", "Body", "UpperBody", "Centerpoint", "LeftArms", "LeftLeg",
                                  "RightArms", "RightLeg", "LeftFinger", "RightFinger"}) {
            // Compares the text through string_view, since two const char* would compare
            // addresses. The result must be true for the entry's own part and false for the other
            // nine.
            EXPECT_EQ(Recoloured(scene, other), std::string_view(other) == part) << other;
        }
    }
}

}  // namespace

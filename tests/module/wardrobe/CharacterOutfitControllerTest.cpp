/*
 * Exercises the attachment of costume pieces to the companion's ten slots, from finding the slots
 * by name or tag to emptying them again. An attachment is a coroutine that works through the slots
 * one by one, writes the keys into the costume record, and then runs the closing effects: the
 * loading indicator goes away and a dust effect plays. The tests step the world until the handle
 * is done or a visible result appears. Objects that may be destroyed are held in engine::Ref,
 * which turns empty when its object is gone.
 */
#include "module/wardrobe/CharacterOutfitController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "WardrobeScene.h"
#include "engine/content/Content.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/ParticleSystem.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterCostumeData.h"

namespace {

using wardrobe_test::SceneOptions;
using wardrobe_test::WardrobeScene;

// Slot keys, in the operation's argument order.
struct Keys {
    // Tests name just the slots they need, as in {.head = "cat", .tail = "cat tail"}, and the rest
    // stay empty strings. Designated initialisers must follow this declaration order, so .back
    // comes before .tail even though the tail is attached first.
    std::string head, body, leftarms, lefthand, rightarms, righthand, leftleg, rightleg, back, tail;
};

// Starts the attachment and hands back its handle; the caller has to step the scene for it to
// progress. Without an item code the costume is recorded under the id "Default".
engine::Coroutine Attach(WardrobeScene& scene, const Keys& k, const std::string& itemCode = "") {
    CharacterOutfitController* o = scene.outfit;
    return o->StartCoroutine(o->AttachItemToObject(k.head, k.body, k.leftarms, k.lefthand, k.rightarms,
                                                   k.righthand, k.leftleg, k.rightleg, k.back, k.tail,
                                                   itemCode));
}

// Returns null for a missing slot, an empty one and one with several children, so a non-null
// result also proves that nothing else is attached there.
engine::GameObject* Only(const engine::Ref<engine::Transform>& slot) {
    return slot && slot->childCount() == 1 ? slot->GetChild(0)->gameObject() : nullptr;
}

// Looks up a direct part of the companion by name. Callers use the result without a check, so the
// name has to exist in the scene.
engine::Transform* CompanionChild(WardrobeScene& scene, const char* name) {
    return scene.companion->transform()->Find(name);
}

// Compares the first attachment, which records its keys in memory and selects an icon, with a
// later one, which also writes the costume file.
TEST(CharacterOutfitController, AnAttachmentOfTenEmptyKeysFinishesAtOnceAndOnlyLaterOnesSave) {
    WardrobeScene scene("empty_keys");
    engine::ScopedLogCapture log;
    // A leftover value, so that the empty string expected below proves the record was overwritten
    // and not just untouched.
    scene.costume->CCD.headTemplateName = "before";

    const engine::Coroutine first = Attach(scene, {});
    EXPECT_TRUE(log->Contains("Loaded all"));  // within the call: nothing to wait for
    EXPECT_EQ(scene.costume->CCD.headTemplateName, "");
    EXPECT_EQ(scene.costume->CCD.TailTemplateName, "");
    EXPECT_EQ(scene.costume->CCD.id, "Default");
    EXPECT_EQ(scene.outfit->initialSpawn, 1);
    // The first attachment shows the icon of ItemCurrentCode "Cat_001" and writes no file.
    EXPECT_FALSE(scene.icons[0]->activeSelf());
    EXPECT_FALSE(scene.icons[1]->activeSelf());
    EXPECT_TRUE(scene.icons[2]->activeSelf());
    EXPECT_FALSE(scene.icons[3]->activeSelf());
    EXPECT_FALSE(std::filesystem::exists(scene.CostumeFile()));
    // The first attachment has to run out before the next starts, because both write to the same
    // record and the checks below belong to the second alone.
    ASSERT_TRUE(scene.StepUntil([&] { return first.IsDone(); }));

    Attach(scene, {.head = "cat", .tail = "cat tail"}, "Cat_001");
    // The file is absent up to this point, so its appearance can only come from the second
    // attachment.
    ASSERT_TRUE(scene.StepUntil([&] { return std::filesystem::exists(scene.CostumeFile()); }));
    EXPECT_EQ(scene.costume->CCD.headTemplateName, "cat");
    EXPECT_EQ(scene.costume->CCD.TailTemplateName, "cat tail");
    EXPECT_EQ(scene.costume->CCD.id, "Cat_001");
}

TEST(CharacterOutfitController, SlotsAttachOneAfterAnotherHeadFirstTailBeforeBack) {
    WardrobeScene scene("order");
    engine::ScopedLogCapture log;
    // Set by hand for a slot that gets no key here, to see whether the attachment resets fields it
    // has nothing for.
    scene.outfit->LeftLegObject = "kept";
    const engine::Coroutine task =
        Attach(scene, {.head = "WizardHat", .righthand = "Wand", .back = "WizardCape", .tail = "cat tail"});
    ASSERT_TRUE(scene.StepUntil([&] { return task.IsDone(); }));

    engine::GameObject* hat = Only(scene.outfit->HeadPosition);
    engine::GameObject* wand = Only(scene.outfit->RightHandPosition);
    engine::GameObject* tail = Only(scene.outfit->TailPosition);
    engine::GameObject* cape = Only(scene.outfit->BackPosition);
    ASSERT_TRUE(hat && wand && tail && cape);
    EXPECT_EQ(hat->name(), "WizardHat(Clone)");
    EXPECT_EQ(cape->name(), "WizardCape(Clone)");
    // Created in attachment order.
    EXPECT_LT(hat->GetInstanceID(), wand->GetInstanceID());
    // Instance ids grow in creation order, so comparing them shows the sequence: head, right hand,
    // tail, back. The tail precedes the back although its key is the later argument.
    EXPECT_LT(wand->GetInstanceID(), tail->GetInstanceID());
    EXPECT_LT(tail->GetInstanceID(), cape->GetInstanceID());
    // Placed by the template's own local placement under the slot.
    EXPECT_EQ(hat->transform()->localPosition(), engine::Vector3(0, 0, 0));
    EXPECT_EQ(scene.outfit->HeadObject, "WizardHat");
    EXPECT_EQ(scene.outfit->RightHandObject, "Wand");
    EXPECT_EQ(scene.outfit->BackObject, "WizardCape");
    EXPECT_EQ(scene.outfit->LeftLegObject, "kept");  // an empty key leaves the field alone
    EXPECT_TRUE(log->Contains("Loaded all"));

    // Attaching only adds: a second hat sits beside the first.
    const engine::Coroutine again = Attach(scene, {.head = "Hat"});
    ASSERT_TRUE(scene.StepUntil([&] { return again.IsDone(); }));
    EXPECT_EQ(WardrobeScene::ChildNames(scene.outfit->HeadPosition.get()),
              (std::vector<std::string>{"WizardHat(Clone)", "Hat(Clone)"}));
}

// Measures the closing effects of the first attachment against the clock, once in the lobby and
// once outside it, then attaches again to show that the dust is not repeated.
TEST(CharacterOutfitController, FinishedAttachmentShrinksTheIndicatorShowsTheCompanionThenDustOnce) {
    struct Case {
        bool lobby;
        // Expected final scale of the companion's holder: 1 in the lobby, where it is shown, and 0
        // elsewhere, where it stays hidden.
        float holderScale;
    };
    for (const Case c : {Case{true, 1.0f}, Case{false, 0.0f}}) {
        SCOPED_TRACE(c.lobby ? "lobby" : "not lobby");
        WardrobeScene scene("effects");
        DeafultModeController::_isLobby = c.lobby;
        // Held as a Ref because the object is destroyed during the test, and a raw pointer could
        // not be asked afterwards whether it still exists.
        engine::Ref<engine::GameObject> indicator(CompanionChild(scene, "Loading_free_yellow")->gameObject());
        auto* dust = CompanionChild(scene, "Dust_PS")->gameObject()->GetComponent<engine::ParticleSystem>();
        engine::Transform* holder = CompanionChild(scene, "BEXO_Holder");

        Attach(scene, {.head = "tomato"});
        ASSERT_TRUE(scene.StepUntil([&] { return scene.outfit->HeadPosition->childCount() == 1; }));
        // Stops just short of 0.1 s after the hat appears: the indicator has shrunk to almost
        // nothing but still exists, and the dust has not started. The next 0.03 s lead to 0.125 s,
        // past its removal.
        scene.StepFor(0.095);
        ASSERT_TRUE(indicator);
        EXPECT_NEAR(indicator->transform()->localScale().x, 0.0f, 1e-3);
        EXPECT_FALSE(dust->isPlaying());
        scene.StepFor(0.03);
        EXPECT_FALSE(indicator);  // removed 0.1 s after the attachment finished
        EXPECT_TRUE(dust->isPlaying());
        scene.StepFor(0.2);
        EXPECT_NEAR(holder->localScale().x, c.holderScale, 1e-3);
        EXPECT_TRUE(scene.outfit->_isFirstTime);

        // Stops and clears the dust of the first attachment, so that playing dust after the second
        // one could only mean that it was started again.
        dust->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
        const engine::Coroutine second = Attach(scene, {.head = "brocoli"});
        ASSERT_TRUE(scene.StepUntil([&] { return second.IsDone(); }));
        EXPECT_FALSE(dust->isPlaying());
    }
}

// One bad key skips the shrinking of the indicator, but the later slots, the record and the final
// clean-up still go through.
TEST(CharacterOutfitController, AFailedSlotLeavesTheIndicatorButStillRecordsAndCleansUp) {
    WardrobeScene scene("failed_slot");
    engine::ScopedLogCapture log;
    engine::Ref<engine::GameObject> indicator(CompanionChild(scene, "Loading_free_yellow")->gameObject());
    auto* dust = CompanionChild(scene, "Dust_PS")->gameObject()->GetComponent<engine::ParticleSystem>();

    const engine::Coroutine task = Attach(scene, {.head = "NoSuchHat", .back = "WizardCape"});
    // The id turns to "Default" when the record is written, so this waits for the point where the
    // slots have been worked through but the closing effects are still to come.
    ASSERT_TRUE(scene.StepUntil([&] { return scene.costume->CCD.id == "Default"; }));
    EXPECT_TRUE(log->Contains("Failed to instantiate: NoSuchHat"));
    // Only the head failed: eight empty slots count as done and the cape makes nine of ten.
    EXPECT_TRUE(log->Contains("9    10"));
    EXPECT_FALSE(log->Contains("Loaded all"));
    EXPECT_EQ(scene.costume->CCD.headTemplateName, "NoSuchHat");
    EXPECT_EQ(scene.costume->CCD.BackTemplateName, "WizardCape");
    EXPECT_EQ(WardrobeScene::ChildNames(scene.outfit->BackPosition.get()),
              std::vector<std::string>{"WizardCape(Clone)"});
    EXPECT_TRUE(scene.outfit->HeadPosition->childCount() == 0);
    // After a successful attachment the indicator would be visibly smaller by now, so a scale of
    // exactly 1 shows that the shrinking was skipped and not merely late.
    scene.StepFor(0.05);
    ASSERT_TRUE(indicator);
    EXPECT_FLOAT_EQ(indicator->transform()->localScale().x, 1.0f);  // not shrunk

    ASSERT_TRUE(scene.StepUntil([&] { return task.IsDone(); }));
    // One more step after the coroutine has ended, so that the indicator's removal has taken
    // effect when the reference is checked.
    scene.world.Step(WardrobeScene::kStep);
    EXPECT_FALSE(indicator);
    EXPECT_TRUE(dust->isPlaying());
}

// Looks first at the slots the scene already assigned, then assigns a body that has only a head,
// and finally no body at all.
TEST(CharacterOutfitController, AssigningBodyFindsSlotsByNameOrTagAndReportsWhatIsMissing) {
    WardrobeScene scene("assign");
    EXPECT_EQ(scene.outfit->MainBody.get(), scene.companion->transform());
    EXPECT_EQ(scene.outfit->TailPosition->gameObject()->name(), "TailBone");  // by tag
    EXPECT_EQ(scene.outfit->LeftHandPosition->gameObject()->name(), "LeftHand");
    EXPECT_EQ(scene.outfit->BodyPosition->gameObject()->name(), "Body");

    engine::ScopedLogCapture log;
    // A body with a single matching child: of the ten slots only the head is found, which leaves
    // nine warnings.
    engine::GameObject* bare = scene.world.CreateGameObject("Bare");
    scene.world.CreateGameObject("Head")->transform()->SetParent(bare->transform());
    scene.outfit->AssigningBody(bare->transform());
    EXPECT_EQ(scene.outfit->HeadPosition->parent(), bare->transform());
    // The back slot pointed into the companion before this call. It must become empty, or later
    // attachments would go to the old body.
    EXPECT_FALSE(scene.outfit->BackPosition);
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Warning), 9u);
    EXPECT_TRUE(log->Contains("Child with name or tag 'Tail' not found in Bare"));
    // The first and last messages pin the search order, which starts with the body and ends with
    // the back, after the tail.
    EXPECT_EQ(log->Texts().front(), "Child with name or tag 'Body' not found in Bare");
    EXPECT_EQ(log->Texts().back(), "Child with name or tag 'Back' not found in Bare");

    // Clearing the captured messages lets the next check compare the complete log of the call with
    // a null body.
    log->Clear();
    scene.outfit->AssigningBody(nullptr);
    EXPECT_EQ(log->Texts(), std::vector<std::string>{"MainBody is not assigned!"});
}

// Sets up two candidates for "Key", one by tag deep in the first branch and one by name directly
// under the root. Depth first the deep one is met first; a search level by level would return the
// other.
TEST(CharacterOutfitController, NameOrTagSearchWalksDepthFirstFromTheParentInactiveIncluded) {
    WardrobeScene scene("search");
    engine::World& w = scene.world;
    engine::GameObject* root = w.CreateGameObject("Root");
    engine::GameObject* branch = w.CreateGameObject("Branch");
    branch->transform()->SetParent(root->transform());
    // The branch on the way to the expected match is inactive, so a search that skips inactive
    // objects would miss it.
    branch->SetActive(false);
    engine::GameObject* deep = w.CreateGameObject("Deep");
    deep->setTag("Key");
    deep->transform()->SetParent(branch->transform());
    w.CreateGameObject("Key")->transform()->SetParent(root->transform());  // shallower, but later in the walk

    EXPECT_EQ(scene.outfit->FindChildByNameOrTag(root->transform(), "Key"), deep->transform());
    EXPECT_EQ(scene.outfit->FindChildByNameOrTag(root->transform(), "Root"), root->transform());
    // The root now carries the tag "Branch" while a child has that name. The root is returned, so
    // name and tag are tested together on each object before the walk goes deeper.
    root->setTag("Branch");
    EXPECT_EQ(scene.outfit->FindChildByNameOrTag(root->transform(), "Branch"), root->transform());
}

// Mixes attached templates with an object put into a slot by hand, because a reset has to remove
// both kinds.
TEST(CharacterOutfitController, ResetAllItemEmptiesEverySlotAndHidesTheIcons) {
    WardrobeScene scene("reset");
    const engine::Coroutine task =
        Attach(scene, {.head = "Knight_Helmet", .leftarms = "LeftArms_Knight", .back = "KnightCape"});
    ASSERT_TRUE(scene.StepUntil([&] { return task.IsDone(); }));
    engine::Ref<engine::GameObject> helmet(Only(scene.outfit->HeadPosition));
    engine::GameObject* plain = scene.world.CreateGameObject("Plain");
    plain->transform()->SetParent(scene.outfit->TailPosition.get());
    engine::Ref<engine::GameObject> plainRef(plain);
    // An icon must be visible beforehand, otherwise the check that they are all hidden would pass
    // without the reset doing anything.
    ASSERT_TRUE(scene.icons[2]->activeSelf());
    engine::ScopedLogCapture log;

    scene.outfit->ResetAllItem();
    EXPECT_EQ(log->Texts(), std::vector<std::string>{"clearing costume"});
    // Removed objects are checked after a step, not straight after the call, which gives their
    // destruction time to take effect.
    scene.world.Step(WardrobeScene::kStep);
    EXPECT_FALSE(helmet);
    EXPECT_FALSE(plainRef);
    for (const auto* slot : {&scene.outfit->HeadPosition, &scene.outfit->LeftArmsPosition,
                             &scene.outfit->BackPosition, &scene.outfit->TailPosition}) {
        EXPECT_EQ((*slot)->childCount(), 0u);
    }
    EXPECT_EQ(scene.outfit->HeadObject, "");
    EXPECT_EQ(scene.outfit->LeftArmsObject, "");
    EXPECT_EQ(scene.outfit->BackObject, "");
    // The reset empties the slots and their key fields but leaves the current item code as it was.
    EXPECT_EQ(scene.outfit->ItemCurrentCode, "Cat_001");
    for (engine::GameObject* icon : scene.icons) EXPECT_FALSE(icon->activeSelf());
    // The helmet was a tracked catalogue instance: releasing it again finds nothing.
    EXPECT_FALSE(engine::Content::ReleaseInstance(helmet.get()));
    // Clear returns the transform it was given, which makes null and an already empty slot
    // harmless inputs.
    EXPECT_EQ(scene.outfit->Clear(nullptr), nullptr);
    EXPECT_EQ(scene.outfit->Clear(scene.outfit->HeadPosition.get()), scene.outfit->HeadPosition.get());
}

// Hiding and showing act on whatever children the hand slots have, in both hands, whether attached
// from a template or placed there by other code.
TEST(CharacterOutfitController, HandObjectsAreHiddenAndShownWhateverTheyAre) {
    WardrobeScene scene("hands");
    const engine::Coroutine task = Attach(scene, {.righthand = "Wand"});
    ASSERT_TRUE(scene.StepUntil([&] { return task.IsDone(); }));
    engine::GameObject* wand = Only(scene.outfit->RightHandPosition);
    engine::GameObject* cup = scene.world.CreateGameObject("Cup");
    cup->transform()->SetParent(scene.outfit->LeftHandPosition.get());
    engine::GameObject* hidden = scene.world.CreateGameObject("Hidden");
    hidden->transform()->SetParent(scene.outfit->LeftHandPosition.get());
    // Inactive before the hide call, to show that the earlier state is not remembered: showing
    // activates it along with the others.
    hidden->SetActive(false);
    ASSERT_NE(wand, nullptr);

    scene.outfit->HideHandObject();
    EXPECT_FALSE(wand->activeSelf());
    EXPECT_FALSE(cup->activeSelf());
    scene.outfit->SHowHandObject();
    EXPECT_TRUE(wand->activeSelf());
    EXPECT_TRUE(cup->activeSelf());
    EXPECT_TRUE(hidden->activeSelf());
}

}  // namespace

/*
 * Checks a wardrobe button that loads a set of materials by reference and, when tapped, writes
 * their names into the CharacterCustomizationData record. SetUp publishes two materials through a
 * catalogue, Build makes the scene from JSON with the references a test wants, and StepUntil runs
 * the world until the loading has got far enough. The catalogue has to be loaded before Build,
 * because the button's references are keys in it. Results are read from the record, the listener
 * count, the equip icon and the captured log.
 */
#include "module/wardrobe/AddingMaterialToButton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/content/ContentCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/log/Log.h"
#include "engine/render/AssetLoaders.h"
#include "engine/render/Material.h"
#include "engine/ui/Button.h"
#include "module/wardrobe/CharacterCostumeData.h"
#include "support/ContentStorage.h"

namespace {

using namespace std::chrono_literals;

// The wardrobe object and one material button; the head reference is filled in by each test.
std::string FittingRoom(const std::string& headReference, const std::string& leftFingerReference) {
    // The raw string is closed and reopened around the two references, which go in unescaped. An
    // empty string keeps the JSON valid and leaves that reference unassigned.
    return R"({"scene": "FittingRoom_Scene", "objects": [
  {"name": "FittingRoomController", "components": [
    {"type": "CharacterCostumeData"}, {"type": "CharacterCustomizationController"}]},
  {"name": "Item_WizardColours", "components": [{"type": "Button"}, {"type": "AddingMaterialToButton", "fields": {
    "assetMaterial": "Wizard",
    "HeadAssetMaterial": ")" +
           headReference + R"(", "BodyAssetMaterial": "Wizard", "UpperBodyAssetMaterial": "Wizard",
    "LeftArmsAssetMaterial": "Wizard", "LeftFingerAssetMaterial": ")" +
           leftFingerReference + R"(",
    "LeftLegAssetMaterial": "Wizard", "RightArmsAssetMaterial": "Wizard", "RightFingerAssetMaterial": "Wizard",
    "RightLegAssetMaterial": "Wizard", "CenterPointAssetMaterial": "Wizard_Centerpoint",
    "EquipIcon": "Item_WizardColours/EquipIcon"}}],
   "children": [{"name": "EquipIcon", "active": false}]}]})";
}

class AddingMaterialToButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first list holds the files, the second the catalogue entries as key, kind and path.
        // With only these two keys, a reference such as Wizard_Glitter cannot be loaded.
        storage.Write(
            {{"materials/Wizard.json", R"({"name": "Wizard", "colors": {"_BaseColor": [0.3, 0.2, 0.8]}})"},
             {"materials/Wizard_Centerpoint.json", R"({"name": "Wizard_Centerpoint"})"}},
            {{"Wizard", "material", "materials/Wizard.json"},
             {"Wizard_Centerpoint", "material", "materials/Wizard_Centerpoint.json"}});
        auto& content = world.Service<engine::ContentCatalogue>();
        content.SetCacheFolder(storage.cache());
        // Ties the entries' kind "material" to its loader before anything asks for a material.
        content.RegisterLoader("material", engine::LoadMaterialAsset);
        auto catalogue = content.LoadContentCatalogAsync(storage.CatalogUrl());
        ASSERT_TRUE(StepUntil([&] { return catalogue.IsDone(); }));
        ASSERT_EQ(catalogue.Status(), engine::AsyncOperationStatus::Succeeded);
    }

    // Separate from SetUp because each test chooses its own references.
    void Build(const std::string& headReference, const std::string& leftFingerReference = "Wizard") {
        std::string error;
        auto doc = engine::SceneDocument::Parse(FittingRoom(headReference, leftFingerReference),
                                                "FittingRoom_Scene.json", error);
        ASSERT_TRUE(doc) << error;
        doc->Instantiate(world, nullptr);
        // Points at the record inside the component, so the tests see what a tap writes without
        // fetching it again.
        record = &world.Find("FittingRoomController")->GetComponent<CharacterCostumeData>()->CCD;
        engine::GameObject* item = world.Find("Item_WizardColours");
        button = item->GetComponent<engine::Button>();
        materials = item->GetComponent<AddingMaterialToButton>();
        icon = item->transform()->Find("EquipIcon")->gameObject();
    }

    // The limit is real time, while the world moves on by 1/60 s a pass; the 1 ms sleep leaves
    // real time for work outside the step. It returns false instead of failing, so that the
    // caller's ASSERT_TRUE ends the test itself.
    bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world.Step(1.0 / 60);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    engine::ScopedLogCapture log;
    // Declared before the world, so the stored content outlasts it.
    testing_support::ContentStorage storage{"material_button"};
    engine::World world;
    CharacterCustomizationData* record = nullptr;
    engine::Button* button = nullptr;
    AddingMaterialToButton* materials = nullptr;
    engine::GameObject* icon = nullptr;
};

TEST_F(AddingMaterialToButtonTest, ATapBeforeTheLoadsWarnsAndALaterTapHandsOverTheMaterialNames) {
    Build("Wizard");
    world.StepSeconds(0.9);
    // At 0.9 s the button is still short of the one second after which it starts to listen.
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
    ASSERT_TRUE(StepUntil([&] { return button->onClick.listenerCount() > 0; }));
    // The handler listens from 1 s on while the loads are still running.
    ASSERT_FALSE(materials->isMaterialLoaded);
    // This tap comes too early: it warns and shows the icon, but leaves the record as it was.
    button->Press();
    EXPECT_TRUE(log->Contains("Material not loaded yet or is null. Cannot update CCC."));
    EXPECT_TRUE(icon->activeSelf());
    EXPECT_TRUE(record->HeadMaterialName.empty());

    ASSERT_TRUE(StepUntil([&] { return materials->isMaterialLoaded; }));
    EXPECT_FALSE(materials->isLoading);
    ASSERT_TRUE(materials->HeadMaterial);
    EXPECT_EQ(materials->CenterPointMaterial->name(), "Wizard_Centerpoint");
    button->Press();
    for (const std::string* name :
         {&record->HeadMaterialName, &record->BodyMaterialName, &record->UpperBodyMaterialName,
          &record->LeftArmsMaterialName, &record->LeftFingerMaterialName, &record->LeftLegMaterialName,
          &record->RightArmsMaterialName, &record->RightFingerMaterialName, &record->RightLegMaterialName}) {
        // Press runs the handler directly, so the names are there without another frame. Nine
        // parts share one material and the centre point has its own, so a swap between the two
        // would show.
        EXPECT_EQ(*name, "Wizard");
    }
    EXPECT_EQ(record->CenterpointMaterialName, "Wizard_Centerpoint");
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u);
}

TEST_F(AddingMaterialToButtonTest, WithoutAHeadReferenceNothingLoadsAndEveryTapWarns) {
    Build("");
    ASSERT_TRUE(StepUntil([&] { return button->onClick.listenerCount() > 0; }));
    // Gives loads that should not have started half a second to show themselves.
    world.StepSeconds(0.5);
    EXPECT_TRUE(log->ContainsSubstring("Head material reference is not assigned"));
    EXPECT_FALSE(materials->isMaterialLoaded);
    // The body's reference is valid, so its empty material shows that a missing head reference
    // holds back the whole set.
    EXPECT_FALSE(materials->BodyMaterial);
    for (int i = 0; i < 2; ++i) button->Press();
    EXPECT_EQ(log->Count("Material not loaded yet or is null. Cannot update CCC."), 2u);
    EXPECT_TRUE(icon->activeSelf());
    EXPECT_TRUE(record->BodyMaterialName.empty());
}

TEST_F(AddingMaterialToButtonTest, AFailedLoadIsLoggedAndItsReferenceKeyStandsInForTheName) {
    Build("Wizard", "Wizard_Glitter");
    // The flag turns true although one load fails: it tells that loading has finished, not that
    // each material is there.
    ASSERT_TRUE(StepUntil([&] { return materials->isMaterialLoaded; }));
    EXPECT_TRUE(log->ContainsSubstring("Failed to load Material: Wizard_Glitter. Error: "));
    EXPECT_FALSE(materials->LeftFingerMaterial);
    button->Press();
    EXPECT_EQ(record->LeftFingerMaterialName, "Wizard_Glitter");
    // The failure stays with its own part; the head still gets the name of its loaded material.
    EXPECT_EQ(record->HeadMaterialName, "Wizard");
}

}  // namespace

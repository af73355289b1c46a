/*
 * Follows a tap on an outfit button to the dressed companion, with a CostumeServer running on the
 * loopback address. The button first loads its referenced templates and takes over their names,
 * and only then listens to onClick. A tap sets the static equipped data, the costume name and the
 * light at once; the service's store, the copies in the slots and the saved costume file are
 * checked after further frames. Much of this state is static and outlives a world, so SetUp and
 * TearDown put it back around each test.
 */
#include "module/wardrobe/AddingOutFitToButton.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "engine/content/ContentCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Record.h"
#include "engine/data/SceneData.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Application.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "module/bridge/InfoFromReact.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/wardrobe/CharacterCostumeData.h"
#include "module/wardrobe/CharacterOutfitController.h"
#include "services/CostumeServer.h"
#include "services/CostumeStore.h"
#include "support/ContentStorage.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// TearDown looks for both strings in each captured log text, so neither may occur in an ordinary
// message.
const std::string kToken = "tok-outfit-31c9";
const std::string kKey = "key-outfit-77d0";

std::string Template(const std::string& name) {
    return R"({"template": {"name": ")" + name + R"("}})";
}

// The fitting room's wardrobe object, the companion with its ten slots and one wizard outfit button.
const char* kFittingRoom = R"json({"scene": "FittingRoom_Scene", "objects": [
  {"name": "Directional Light", "components": [{"type": "Light"}]},
  {"name": "FittingRoomController", "components": [
    {"type": "CharacterCostumeData"},
    {"type": "CharacterOutfitController", "fields": {"initialSpawn": 1}},
    {"type": "CharacterCustomizationController"}]},
  {"name": "BEXO_v4(Clone)",
   "components": [{"type": "BEXO_LightController", "fields": {"FrontLight": "BEXO_v4(Clone)/FrontLight"}}],
   "children": [{"name": "FrontLight", "components": [{"type": "Light"}]},
     {"name": "Head"}, {"name": "Body"}, {"name": "LeftArm"}, {"name": "LeftHand"}, {"name": "RightArm"},
     {"name": "RightHand"}, {"name": "LeftLeg"}, {"name": "RightLeg"}, {"name": "Tail"}, {"name": "Back"}]},
  {"name": "Item_Wizard", "components": [{"type": "Button"}, {"type": "AddingOutFitToButton", "fields": {
    "HeadOutfit": "WizardHat", "RightHandOutfit": "Wand", "Back": "WizardCape",
    "HeadObject": "OldHat", "BodyObject": "GunBelt", "ItemCode": "Wizard_001", "CostumeName": "wizard",
    "character_id": 1, "equipment_id": 8, "equ_type_id": 1, "equ_part_id": 1}}]}]})json";

// Built before the world and gone after it: the world's kept-alive connections close first.
struct ReferenceService {
    // Declared before the server, which is built on it and so has to go away first.
    costume::CostumeStore store{":memory:"};
    costume::CostumeServer server{store, costume::CostumeServer::Settings{kKey, 64 * 1024, {}}};
};

// ReferenceService is a base and not a member because bases are built before the members and
// destroyed after them, and the world is a member.
class AddingOutFitToButtonTest : public ReferenceService, public ::testing::Test {
protected:
    void SetUp() override {
        // Kept before anything is changed, so that TearDown can put the settings back.
        savedSettings = engine::Settings::Current();
        // The demo user is seeded with the same token that is set as current_userToken below, so
        // the button's post counts for this user and Equipped can look it up.
        user = store.SeedDemoUser(kToken);
        engine::Settings settings = savedSettings;
        // Port 0 lets the system choose a free port. Only Start's result tells which one, so the
        // server must run before the address can be written.
        settings.costumeServiceBaseUrl = "http://127.0.0.1:" + std::to_string(server.Start("127.0.0.1", 0));
        engine::Settings::SetCurrent(settings);
        InfoFromReact::user::current_userToken = kToken;
        InfoFromReact::user::current_APIKey = kKey;
        // Left over from an earlier tap, this would make the checks for "nothing equipped yet"
        // fail.
        ReceivingCostumeDataFromServer::tata.reset();
        BEXO_LightController::CostumeName = "default";
        dataFolder = storage.root() / "data";
        fs::create_directories(dataFolder);
        // Set before the scene is built, so the costume file lands in this test's own folder.
        engine::Application::SetPersistentDataPath(dataFolder.string());

        // GunBelt is here because the body falls back on its editor key. The head's editor key
        // OldHat has no entry, so the head can be dressed only under the name taken from the
        // loaded template.
        storage.Write({{"templates/WizardHat.json", Template("WizardHat")},
                       {"templates/Wand.json", Template("Wand")},
                       {"templates/WizardCape.json", Template("WizardCape")},
                       {"templates/GunBelt.json", Template("GunBelt")}},
                      {{"WizardHat", "template", "templates/WizardHat.json"},
                       {"Wand", "template", "templates/Wand.json"},
                       {"WizardCape", "template", "templates/WizardCape.json"},
                       {"GunBelt", "template", "templates/GunBelt.json"}});
        auto& content = world.Service<engine::ContentCatalogue>();
        content.SetCacheFolder(storage.cache());
        auto catalogue = content.LoadContentCatalogAsync(storage.CatalogUrl());
        ASSERT_TRUE(StepUntil([&] { return catalogue.IsDone(); }));
        ASSERT_EQ(catalogue.Status(), engine::AsyncOperationStatus::Succeeded);

        std::string error;
        auto doc = engine::SceneDocument::Parse(kFittingRoom, "FittingRoom_Scene.json", error);
        ASSERT_TRUE(doc) << error;
        doc->Instantiate(world, nullptr);
        companion = world.Find("BEXO_v4(Clone)");
        outfits = world.Find("FittingRoomController")->GetComponent<CharacterOutfitController>();
        // Hands the companion's slots to the outfit controller, which needs them before a tap can
        // dress anything.
        outfits->AssigningBody(companion->transform());
        engine::GameObject* item = world.Find("Item_Wizard");
        button = item->GetComponent<engine::Button>();
        itemButton = item->GetComponent<AddingOutFitToButton>();
    }

    void TearDown() override {
        // The log is not cleared by the tests here, so the search covers all that was captured
        // since the fixture was built.
        for (const std::string& text : log->Texts()) {
            EXPECT_EQ(text.find(kToken), std::string::npos) << text;
            EXPECT_EQ(text.find(kKey), std::string::npos) << text;
        }
        engine::Settings::SetCurrent(savedSettings);
        InfoFromReact::user::current_userToken.clear();
        InfoFromReact::user::current_APIKey.clear();
        ReceivingCostumeDataFromServer::tata.reset();
        CharacterCostumeData::isLoaded = false;
        BEXO_LightController::CostumeName = "default";
    }

    bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            // Real time bounds the wait, not world time: each pass adds 1/60 s to the world but
            // may take little more than a millisecond.
            if (std::chrono::steady_clock::now() > deadline) return false;
            world.Step(1.0 / 60);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // A listener is the sign that the set-up is over. The template names have been taken in by
    // then, and the tests read them right after this call.
    bool Ready() {
        return StepUntil([&] { return button->onClick.listenerCount() > 0; });
    }
    // Gives the name of the slot's last child. A missing slot and an empty one both give an empty
    // string, so a wrong slot name looks like an undressed slot.
    std::string Worn(const char* slot) const {
        const engine::Transform* s = companion->transform()->Find(slot);
        return s && s->childCount() > 0 ? s->GetChild(s->childCount() - 1)->gameObject()->name() : "";
    }
    // Asks the service's store directly, so it tells what has reached the service and not what the
    // companion wears. Without an equipped item it gives -1.
    int Equipped() const {
        const auto items = store.EquippedItems(user);
        return items.empty() ? -1 : static_cast<int>(items.front().equipmentId);
    }

    engine::ScopedLogCapture log;
    testing_support::ContentStorage storage{"outfit_button"};
    // Declared after the storage, so the world is gone before the stored content is.
    engine::World world;
    engine::Settings savedSettings;
    fs::path dataFolder;
    std::int64_t user = 0;
    engine::GameObject* companion = nullptr;
    CharacterOutfitController* outfits = nullptr;
    engine::Button* button = nullptr;
    AddingOutFitToButton* itemButton = nullptr;
};

TEST_F(AddingOutFitToButtonTest, TapDressesTheCompanionEquipsLocallyPostsAndLights) {
    world.StepSeconds(0.5);
    button->Press();  // before the loading: nothing listens yet
    EXPECT_FALSE(ReceivingCostumeDataFromServer::tata.has_value());

    ASSERT_TRUE(Ready());
    EXPECT_EQ(itemButton->HeadObject, "WizardHat") << "the loaded template's name replaces the editor key";
    EXPECT_EQ(itemButton->RightHandObject, "Wand");
    EXPECT_EQ(itemButton->BackObject, "WizardCape");
    button->Press();

    // Equipped locally at once, before the service has answered.
    const auto& tata = ReceivingCostumeDataFromServer::tata;
    // No world step lies between the tap and these checks, so they see only what the handler did
    // within Press.
    ASSERT_TRUE(tata && tata->data && tata->data->size() == 1u);
    EXPECT_TRUE(tata->success);
    EXPECT_EQ(tata->message, "Updated from FittingRoom");
    const CostumeData& entry = tata->data->front();
    EXPECT_EQ(entry.character_id, 1);
    EXPECT_EQ(entry.equipment_id, 8);
    EXPECT_EQ(entry.equipment_type_id, 1);
    EXPECT_EQ(entry.equipment_part_id, 1);
    EXPECT_EQ(BEXO_LightController::CostumeName, "wizard");
    // The light has its new intensity within the same tap, without waiting for a frame.
    EXPECT_FLOAT_EQ(companion->transform()->Find("FrontLight")->GetComponent<engine::Light>()->intensity,
                    0.18f);
    EXPECT_EQ(Equipped(), 1) << "the demo user's default costume until the post arrives";

    // The store changes on the service's side before the client has finished its request, so the
    // wait also asks for no active requests.
    ASSERT_TRUE(
        StepUntil([&] { return Equipped() == 8 && world.Service<engine::HttpClient>().ActiveCount() == 0; }));
    const fs::path costumeFile = dataFolder / "characterCustomization.json";
    ASSERT_TRUE(StepUntil([&] { return fs::exists(costumeFile); }));
    EXPECT_EQ(Worn("Head"), "WizardHat(Clone)");
    EXPECT_EQ(Worn("RightHand"), "Wand(Clone)");
    EXPECT_EQ(Worn("Back"), "WizardCape(Clone)");
    // The missing body reference left the editor-set key in use.
    EXPECT_EQ(Worn("Body"), "GunBelt(Clone)");

    std::ifstream in(costumeFile);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto read = engine::data::ReadJson<CharacterCustomizationData>(saved);
    ASSERT_TRUE(read.ok()) << read.error;
    const CharacterCustomizationData& record = read.value;
    // The record keeps plain template names, without the "(Clone)" that the copies carry in the
    // world. Its id is the button's ItemCode.
    EXPECT_EQ(record.headTemplateName, "WizardHat");
    EXPECT_EQ(record.RightHandTemplateName, "Wand");
    EXPECT_EQ(record.BackTemplateName, "WizardCape");
    EXPECT_EQ(record.bodyTemplateName, "GunBelt");
    EXPECT_EQ(record.id, "Wizard_001");
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u);
}

TEST_F(AddingOutFitToButtonTest, LeavingTheFittingRoomBeforeTheButtonIsBoundBindsItOnTheNextVisit) {
    world.StepSeconds(0.5);
    engine::GameObject* item = itemButton->gameObject();
    item->SetActive(false);  // the scene switch ends the button's set-up half-way
    world.StepSeconds(2);
    // Two more seconds pass without a listener, so an inactive button does not go on with its
    // set-up by itself.
    EXPECT_EQ(button->onClick.listenerCount(), 0);
    item->SetActive(true);
    // Becoming active again has to start the set-up anew, or this wait would run into its limit.
    ASSERT_TRUE(Ready());
    EXPECT_EQ(itemButton->HeadObject, "WizardHat");
    EXPECT_EQ(button->onClick.listenerCount(), 1);  // bound once, not once per visit
    button->Press();
    EXPECT_TRUE(StepUntil([&] { return Worn("Head") == "WizardHat(Clone)"; }));
}

TEST_F(AddingOutFitToButtonTest, EveryMissingReferenceIsSkippedWithItsWarning) {
    ASSERT_TRUE(Ready());
    // Ten slots less the three that have a reference, HeadOutfit, RightHandOutfit and Back, leave
    // these seven. The labels are the field names, which is why Tail has no "Outfit" behind it.
    for (const char* label : {"LeftArmOutfit", "LeftHandOutfit", "RightArmOutfit", "LeftLegOutfit",
                              "RightLegOutfit", "BodyOutfit", "Tail"}) {
        EXPECT_EQ(log->Count(std::string(label) + " is null. Skipping load."), 1u) << label;
    }
    // The total equals the number of labels above, which rules out any further warning.
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Warning), 7u);
    // A skipped reference leaves its key as it was: the body keeps the editor's, the tail stays
    // empty.
    EXPECT_EQ(itemButton->BodyObject, "GunBelt");
    EXPECT_TRUE(itemButton->TailObject.empty());
    EXPECT_FALSE(itemButton->isLoading);
}

TEST_F(AddingOutFitToButtonTest, WithoutTheOutfitComponentTheButtonNeverListens) {
    // Nothing has stepped the world since the scene was built, so the component is already gone
    // when the button looks for it.
    world.DestroyImmediate(outfits);
    world.StepSeconds(1.5);
    EXPECT_TRUE(log->Contains("CharacterOutfitController not found on FittingRoomController!"));
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
    // The set-up ends at the missing component, before it gets to the references, so not even
    // their warnings appear.
    EXPECT_FALSE(log->ContainsSubstring("Skipping load"));
}

TEST_F(AddingOutFitToButtonTest, GoingAwayRemovesTheTapHandler) {
    ASSERT_TRUE(Ready());
    world.Destroy(itemButton);
    // Destroy, unlike DestroyImmediate, leaves the removal to the world, so a step has to follow
    // before the count is read.
    world.Step(1.0 / 60);
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
    // The button itself still accepts the press; only the outfit handler is gone, so nothing gets
    // equipped.
    EXPECT_TRUE(button->Press());
    EXPECT_FALSE(ReceivingCostumeDataFromServer::tata.has_value());
}

}  // namespace

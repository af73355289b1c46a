/*
 * Drives the restore of an equipped costume through a simulated scene and checks what the
 * companion ends up wearing. A list of equipped items, delivered by a fake service or set
 * directly, is mapped to a costume row; the restore then clears the slots, attaches templates,
 * loads materials, applies them after a delay and sets the lights. The list, its loaded flag and
 * the costume name are static, so the cases set or wait for them explicitly. Expected results sit
 * in parallel tables read by one index. The last cases cover writing the costume record to disk.
 */
#include "module/wardrobe/CharacterCostumeData.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>

#include "WardrobeScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/wardrobe/CharacterCustomizationController.h"
#include "module/wardrobe/CharacterOutfitController.h"

namespace {

using wardrobe_test::EquippedItemService;
using wardrobe_test::EquippedList;
using wardrobe_test::SceneOptions;
using wardrobe_test::WardrobeScene;
using Outfit = CharacterOutfitController;
using Materials = CharacterCustomizationController;
using Record = CharacterCustomizationData;

// Slot order: head, body, left arms, left hand, right arms, right hand, left leg, right leg, back, tail.
constexpr engine::Ref<engine::Transform> Outfit::*kSlots[] = {
    &Outfit::HeadPosition,     &Outfit::BodyPosition,      &Outfit::LeftArmsPosition,
    &Outfit::LeftHandPosition, &Outfit::RightArmsPosition, &Outfit::RightHandPosition,
    &Outfit::LeftLegPosition,  &Outfit::RightLegPosition,  &Outfit::BackPosition,
    &Outfit::TailPosition};
// Index i here means the same slot as index i in kSlots and kTemplateFields. ExpectWearing walks
// the three together, so an entry moved in one table must be moved in the others.
constexpr std::string Outfit::*kKeyFields[] = {
    &Outfit::HeadObject,      &Outfit::BodyObject,      &Outfit::LeftArmsObject, &Outfit::LeftHandObject,
    &Outfit::RightArmsObject, &Outfit::RightHandObject, &Outfit::LeftLegObject,  &Outfit::RightLegObject,
    &Outfit::BackObject,      &Outfit::TailObject};
// These are the record's copies of the slot keys. Left and right arms, hands and legs must stay in
// the kSlots order, since a swap still compiles and only shows up as a wrong comparison.
constexpr std::string Record::*kTemplateFields[] = {
    &Record::headTemplateName,     &Record::bodyTemplateName,      &Record::LeftArmsTemplateName,
    &Record::LeftHandTemplateName, &Record::RightArmsTemplateName, &Record::RightHandTemplateName,
    &Record::LeftLegTemplateName,  &Record::RightLegTemplateName,  &Record::BackTemplateName,
    &Record::TailTemplateName};
// Part order: head, body, upper body, left arms, left finger, left leg, right arms, right finger, right leg,
// centre point.
constexpr engine::Ref<engine::Material> Materials::*kCurrent[] = {
    &Materials::CurrentHeadMat,       &Materials::CurrentBodyMat,     &Materials::CurrentUpperBodyMat,
    &Materials::CurrentLeftArms,      &Materials::CurrentLeftFinger,  &Materials::CurrentLeftLeg,
    &Materials::CurrentRightArms,     &Materials::CurrentRightFinger, &Materials::CurrentRightLeg,
    &Materials::CurrentCenterpointMat};
// Names for WardrobeScene::BodyPart, aligned with kCurrent: index 4 is "LeftFinger" here and
// CurrentLeftFinger there. The ears are left out because no costume material is meant for them.
constexpr const char* kBodyParts[] = {"Head",    "Body",      "UpperBody",   "LeftArms", "LeftFinger",
                                      "LeftLeg", "RightArms", "RightFinger", "RightLeg", "Centerpoint"};

// Expands to a full materials array for costumes with one body material: Nine("Wizard",
// "Wizard_Centerpoint") gives "Wizard" at indices 0 to 8 and "Wizard_Centerpoint" at index 9, the
// centre point's place in the part order.
std::array<std::string, 10> Nine(const std::string& body, const std::string& centerpoint) {
    return {body, body, body, body, body, body, body, body, body, centerpoint};
}

// One equipped id with the complete state expected after its restore. headNow is an input given to
// the scene, while the fields after it are expected results.
struct CostumeRow {
    int equipmentId;
    std::string headNow;
    std::string costumeName;
    std::array<std::string, 10> outfit;     // slot order, "" for an empty slot
    std::array<std::string, 10> materials;  // part order
    float mainLight;                        // lobby
};

// Besides ids 1 to 10, the table holds 0, 11 and -3 to show that an id outside that range falls
// back to the default costume. Their outfit is {}, which gives ten empty strings and so ten empty
// slots.
const std::vector<CostumeRow>& CostumeRows() {
    // Built on the first call and kept for the rest of the run, so references to its rows stay
    // valid.
    static const std::vector<CostumeRow> rows = {
        {2,
         "",
         "tomato",
         {"tomato", "", "", "", "", "", "", "", "", ""},
         Nine("TomatoRed", "Default_Centerpoint"),
         1},
        {3,
         "",
         "brocoli",
         {"brocoli", "", "", "", "", "", "", "", "", ""},
         Nine("BrocoliGreen", "Default_Centerpoint"),
         1},
        {4,
         "",
         "cat",
         {"cat", "", "", "", "", "", "", "", "", "cat tail"},
         Nine("Cat_Material", "Default_Centerpoint"),
         1},
        {5,
         "",
         "cowboy",
         {"CowboyHat", "GunBelt", "", "", "", "", "", "", "", ""},
         {"Cowboy", "Cowboy", "Cowboy_Finger", "Cowboy", "Cowboy_Finger", "Cowboy_ArmsLeg", "Cowboy",
          "Cowboy_Finger", "Cowboy_ArmsLeg", "Cowboy_Centerpoint"},
         1},
        {6,
         "",
         "knight",
         {"Knight_Helmet", "", "LeftArms_Knight", "", "RightArms_Knight", "", "", "", "KnightCape", ""},
         {"Knight", "Knight", "Knight", "Knight", "Knight_ArmsLeg", "Knight_ArmsLeg", "Knight",
          "Knight_ArmsLeg", "Knight_ArmsLeg", "Knight_Centerpoint"},
         1},
        {7,
         "",
         "archer",
         {"Hat", "", "Band_L", "", "Band_R", "", "", "", "Archer_Bag", ""},
         {"Archer", "Archer_ArmsLeg", "Archer", "Archer_ArmsLeg", "Archer", "Archer", "Archer_ArmsLeg",
          "Archer", "Archer", "Archer_Centerpoint"},
         1},
        {8,
         "",
         "wizard",
         {"WizardHat", "", "", "", "", "Wand", "", "", "WizardCape", ""},
         Nine("Wizard", "Wizard_Centerpoint"),
         1},
        {9,
         "",
         "ninja",
         {"Ninja_Head", "", "", "", "", "", "", "", "NinjaCape", ""},
         {"Ninja", "Ninja", "Ninja", "Ninja_ArmsLeg", "Ninja", "Ninja", "Ninja_ArmsLeg", "Ninja", "Ninja",
          "Ninja_Centerpoint"},
         1},
        {10,
         "",
         "viking",
         {"Viking_Head", "", "Viking_LeftArms", "", "Viking_RightArms", "", "", "", "VikingCape", ""},
         {"Viking", "Viking", "Viking", "Viking", "Viking_ArmsLeg", "Viking_ArmsLeg", "Viking",
          "Viking_ArmsLeg", "Viking_ArmsLeg", "Viking_Centerpoint"},
         1},
        // The default row, whose head is the scene's HeadNow.
        {1,
         "Hat",
         "default",
         {"Hat", "", "", "", "", "", "", "", "", ""},
         Nine("BEXO_White", "Default_Centerpoint"),
         0.6f},
        {0, "", "default", {}, Nine("BEXO_White", "Default_Centerpoint"), 0.6f},
        {11, "", "default", {}, Nine("BEXO_White", "Default_Centerpoint"), 0.6f},
        {-3, "", "default", {}, Nine("BEXO_White", "Default_Centerpoint"), 0.6f},
    };
    return rows;
}

// What the companion wears once a restore of `row` has settled.
void ExpectWearing(const WardrobeScene& scene, const CostumeRow& row) {
    // For each slot the scene child, the outfit's key field and the record's template name must
    // agree, so a key that was recorded but not attached, or the reverse, fails here.
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        // An empty key expects no children at all. A key such as "tomato" expects exactly one
        // child named "tomato(Clone)", so a leftover from the costume worn before or a second copy
        // fails too.
        const auto expected = row.outfit[i].empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{row.outfit[i] + "(Clone)"};
        EXPECT_EQ(WardrobeScene::ChildNames((scene.outfit->*kSlots[i]).get()), expected);
        EXPECT_EQ(scene.outfit->*kKeyFields[i], row.outfit[i]);
        EXPECT_EQ(scene.costume->CCD.*kTemplateFields[i], row.outfit[i]);
    }
    // The restore passes on no item code of its own, so the record carries the id "Default"
    // whatever equipment id the row has.
    EXPECT_EQ(scene.costume->CCD.id, "Default");
    EXPECT_EQ(scene.costume->CCD.HeadMaterialName, "");  // the restore records no material keys
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(kBodyParts[i]);
        const engine::Material* loaded = (scene.materials->*kCurrent[i]).get();
        // The pointer is dereferenced below, so a missing material has to stop here. A fatal
        // assertion leaves only this helper; the calling test goes on with its next row.
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->name(), row.materials[i]);
        const engine::Material* part = scene.BodyPart(kBodyParts[i]);
        // The body part keeps its own material and takes over shader, base colour and smoothness
        // from the loaded one. The two checks after these show the limits of that copy: a property
        // only the body part has keeps its value, and one only the costume material has is not
        // added.
        EXPECT_EQ(part->shader(), loaded->shader());
        EXPECT_EQ(part->GetColor("_BaseColor"), loaded->GetColor("_BaseColor"));
        EXPECT_FLOAT_EQ(part->GetFloat("_Smoothness"), loaded->GetFloat("_Smoothness"));
        EXPECT_FLOAT_EQ(part->GetFloat("_OutlineWidth"), 0.02f);  // only the body part has it
        EXPECT_FALSE(part->HasProperty("_EmissionColor"));        // only the costume material has it
    }
    // The ears must still have the shader they started with, which catches a restore that
    // recolours the whole model instead of the ten listed parts.
    for (const char* ear : {"OuterEar", "InnerEar"}) {
        EXPECT_EQ(scene.BodyPart(ear)->shader()->name(), "BEXO/Body") << ear;
    }
    EXPECT_EQ(BEXO_LightController::CostumeName, row.costumeName);
    // The brightness follows the costume: rows with a costume of their own expect 1, and rows that
    // resolve to "default" expect 0.6.
    EXPECT_FLOAT_EQ(scene.mainLight->intensity, row.mainLight);
}

// Each row gets a fresh service and scene, and the response is held so that the restore starts
// before any list exists. The case then follows the waiting, the arrival and the settled result.
TEST(CharacterCostumeData, EveryCostumeTableRowIsRestoredOnceALateEquippedItemArrives) {
    for (const CostumeRow& row : CostumeRows()) {
        SCOPED_TRACE("equipment_id " + std::to_string(row.equipmentId));
        EquippedItemService service(row.equipmentId, /*held=*/true);
        // The scene needs the service's address, so the service is created first. It is then also
        // destroyed last, after the scene that talks to it.
        WardrobeScene scene("table",
                            SceneOptions{.headNow = row.headNow, .serviceBaseUrl = service.BaseUrl()});
        // The capture begins before the coroutine starts, so messages logged during the start call
        // itself are included.
        engine::ScopedLogCapture log;
        scene.costume->StartCoroutine(scene.costume->OnGameInitialized());

        // The response is held back 0.35 s: the restore polls every 0.1 s meanwhile and changes nothing.
        scene.StepFor(0.35);
        EXPECT_FALSE(CharacterCostumeData::isLoaded);
        // Three whole 0.1 s intervals fit into 0.35 s, at 0.1, 0.2 and 0.3, so three polls have
        // been counted.
        EXPECT_EQ(scene.costume->number, 3);
        EXPECT_FALSE(log->Contains("clearing costume"));

        service.Release();
        ASSERT_TRUE(scene.PumpUntil([] { return CharacterCostumeData::isLoaded; }));
        // Waiting must not repeat the request: several polls have passed by now, yet the service
        // has seen a single one.
        EXPECT_EQ(service.Requests(), 1);
        // The arrival time and the poll count are taken before any further stepping, as the
        // reference for how soon the restore reacts and for whether it polls again.
        const double arrival = scene.Now();
        const int pollsBeforeArrival = scene.costume->number;
        // The clearing message marks the moment the restore begins to use the list. In the worst
        // case the list arrives just after a poll, so the wait is one 0.1 s interval, with two
        // simulation steps allowed on top.
        ASSERT_TRUE(scene.StepUntil([&] { return log->Contains("clearing costume"); }));
        // At the next poll after the arrival, and no poll after that.
        EXPECT_LE(scene.Now() - arrival, 0.1 + 2 * WardrobeScene::kStep);
        EXPECT_EQ(scene.costume->number, pollsBeforeArrival);

        // Half a second covers several poll intervals as well as the attachments and the delayed
        // recolouring. An unchanged counter afterwards shows that polling has ended.
        scene.StepFor(0.5);
        EXPECT_EQ(scene.costume->number, pollsBeforeArrival);
        ExpectWearing(scene, row);
        // No costume in the table may log an error, so a key the scene's catalogue lacks fails
        // here. The captured texts are printed to show which one it was.
        EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u) << ::testing::PrintToString(log->Texts());
    }
}

// Sets the shared list as a response (or the fitting room) would.
void Equip(const std::vector<int>& ids) {
    // The list is stored before the flag is raised, because the flag is what tells a waiting
    // restore that the list can be read. Both are static and outlive the scene that used them.
    ReceivingCostumeDataFromServer::tata = EquippedList(ids);
    CharacterCostumeData::isLoaded = true;
}

// Makes a child that was not created from a catalogue template, for checking how the restore
// treats objects it did not attach itself.
engine::GameObject* PutPlainChild(WardrobeScene& scene, engine::Transform* slot, const char* name) {
    engine::GameObject* child = scene.world.CreateGameObject(name);
    child->transform()->SetParent(slot, false);
    return child;
}

// Covers the return path, which uses the list already in memory instead of waiting for the
// service. It also pins the time at which materials are applied and shows that a late response
// does not dress the companion again.
TEST(CharacterCostumeData, ReturnRestoresTheCurrentListAtOnceWithWizardMaterials015SecondsLater) {
    // The service would answer "cat", but only after the restore has used the list the fitting room set.
    EquippedItemService service(4, /*held=*/true);
    WardrobeScene scene("return", SceneOptions{.serviceBaseUrl = service.BaseUrl()});
    engine::ScopedLogCapture log;
    PutPlainChild(scene, scene.outfit->HeadPosition.get(), "OldHat");
    // Id 8 expects the wizard and id 2 the tomato, so reading the wrong entry would be visible in
    // the costume name, the materials and the hat.
    Equip({8, 2});  // only the first entry counts

    scene.costume->ReturnBackAndUpdateCostume();
    // No step has run since the call, so clearing the slots, setting the costume name and setting
    // the three lights must all happen inside it.
    EXPECT_TRUE(log->Contains("clearing costume"));
    EXPECT_EQ(BEXO_LightController::CostumeName, "wizard");
    EXPECT_FLOAT_EQ(scene.mainLight->intensity, 1);
    EXPECT_FLOAT_EQ(scene.frontLight->intensity, 0.18f);
    EXPECT_FLOAT_EQ(scene.backLight->intensity, 0);

    // The checks bracket the 0.15 s delay: at 0.14 s the head still has its original shader, and
    // at 0.16 s the new one must be there.
    scene.StepFor(0.14);
    EXPECT_EQ(scene.BodyPart("Head")->shader()->name(), "BEXO/Body");
    // Both references are dereferenced below, so the loads must have finished before the delay
    // runs out. If they took longer, the parts would be recoloured from slots that are not filled
    // yet.
    ASSERT_TRUE(scene.materials->CurrentHeadMat && scene.materials->CurrentCenterpointMat);
    EXPECT_EQ(scene.materials->CurrentHeadMat->name(), "Wizard");  // loaded, not yet applied
    scene.StepFor(0.02);
    for (const char* part : {"Head", "Body", "UpperBody", "LeftArms", "LeftFinger", "LeftLeg", "RightArms",
                             "RightFinger", "RightLeg"}) {
        EXPECT_EQ(scene.BodyPart(part)->shader()->name(), "Companion/Lit") << part;
        EXPECT_EQ(scene.BodyPart(part)->GetColor("_BaseColor"),
                  scene.materials->CurrentHeadMat->GetColor("_BaseColor"))
            << part;
    }
    // The centre point is compared with its own material, since it is the one part the wizard
    // costume colours separately.
    EXPECT_EQ(scene.BodyPart("Centerpoint")->GetColor("_BaseColor"),
              scene.materials->CurrentCenterpointMat->GetColor("_BaseColor"));
    EXPECT_EQ(scene.materials->CurrentCenterpointMat->name(), "Wizard_Centerpoint");

    scene.StepFor(0.3);
    // Comparing the full child list also proves that OldHat is gone, although it was not a
    // catalogue instance.
    EXPECT_EQ(WardrobeScene::ChildNames(scene.outfit->HeadPosition.get()),
              std::vector<std::string>{"WizardHat(Clone)"});
    EXPECT_EQ(WardrobeScene::ChildNames(scene.outfit->RightHandPosition.get()),
              std::vector<std::string>{"Wand(Clone)"});
    EXPECT_EQ(WardrobeScene::ChildNames(scene.outfit->BackPosition.get()),
              std::vector<std::string>{"WizardCape(Clone)"});

    // The service's later answer replaces the list but starts no restore of its own.
    service.Release();
    // The lambda dereferences the list and its data without a check. That holds because Equip
    // filled both, and the front id stays 8 until the response turns it into 4.
    ASSERT_TRUE(scene.StepUntil(
        [] { return ReceivingCostumeDataFromServer::tata->data->front().equipment_id == 4; }));
    scene.StepFor(0.3);
    // A count of one means that the late answer caused no second clearing. The costume name and
    // head material confirm that the wizard stays on although the list now says cat.
    EXPECT_EQ(log->Count("clearing costume"), 1u);
    EXPECT_EQ(BEXO_LightController::CostumeName, "wizard");
    EXPECT_EQ(scene.materials->CurrentHeadMat->name(), "Wizard");
}

// Removes one outfit key and one material key of the wizard costume from the catalogue, so that
// both kinds of failure occur in a single restore and each can be seen to stay local.
TEST(CharacterCostumeData, KeysThatFailToLoadOrInstantiateLeaveTheOtherPartsAndSlotsDressed) {
    WardrobeScene scene("failing", SceneOptions{.withoutKeys = {"Wand", "Wizard_Centerpoint"}});
    engine::ScopedLogCapture log;
    Equip({8});
    scene.costume->StartCoroutine(scene.costume->OnGameInitialized());
    scene.StepFor(0.6);

    EXPECT_TRUE(log->Contains("Failed to instantiate: Wand"));
    // Nine of ten slots succeeded. The wizard fills three slots and leaves seven empty, and an
    // empty slot counts as done: 7 plus the hat and the cape make 9, with the wand missing.
    EXPECT_TRUE(log->Contains("9    10"));
    EXPECT_FALSE(log->Contains("Loaded all"));
    // The message appears once for each part whose material slot is empty at the time of applying.
    // Only the centre point's load failed, so exactly one is expected.
    EXPECT_EQ(log->Count("Cannot change material! CurrentMat is null."), 1u);
    EXPECT_EQ(WardrobeScene::ChildNames(scene.outfit->HeadPosition.get()),
              std::vector<std::string>{"WizardHat(Clone)"});
    EXPECT_EQ(WardrobeScene::ChildNames(scene.outfit->BackPosition.get()),
              std::vector<std::string>{"WizardCape(Clone)"});
    EXPECT_TRUE(WardrobeScene::ChildNames(scene.outfit->RightHandPosition.get()).empty());
    EXPECT_EQ(scene.costume->CCD.RightHandTemplateName, "Wand");  // recorded all the same

    // The failed load leaves its slot empty, and the centre point therefore keeps the shader it
    // started with.
    EXPECT_FALSE(scene.materials->CurrentCenterpointMat);
    EXPECT_EQ(scene.BodyPart("Centerpoint")->shader()->name(), "BEXO/Body");
    for (const char* part : {"Head", "Body", "UpperBody", "LeftArms", "LeftFinger", "LeftLeg", "RightArms",
                             "RightFinger", "RightLeg"}) {
        EXPECT_EQ(scene.BodyPart(part)->shader()->name(), "Companion/Lit") << part;
    }
    EXPECT_EQ(BEXO_LightController::CostumeName, "wizard");
}

// A later response that reported failure replaced the list: the restore has nothing to map.
TEST(CharacterCostumeData, RestoreWithoutAnEquippedEntryKeepsTheCostumeAndStopsPolling) {
    // Nothing to restore can show up at three levels: no list at all, a list without data, and
    // data without entries. Each must be caught before the first entry is read.
    const std::vector<std::pair<const char*, std::optional<GettingInfoFromReact_Costume>>> cases = {
        {"no list", std::nullopt},
        {"failure without data", GettingInfoFromReact_Costume{false, "nope", std::nullopt}},
        {"empty data", GettingInfoFromReact_Costume{true, "ok", std::vector<CostumeData>{}}},
    };
    for (const auto& [label, list] : cases) {
        SCOPED_TRACE(label);
        WardrobeScene scene("no_entry");
        engine::ScopedLogCapture log;
        // The old costume is set up by hand in the slot, the key field and the static costume
        // name, so the checks below can tell an untouched costume from one that was cleared or
        // replaced by the default.
        engine::GameObject* oldHat = PutPlainChild(scene, scene.outfit->HeadPosition.get(), "OldHat");
        scene.outfit->HeadObject = "OldHat";
        BEXO_LightController::CostumeName = "cat";
        ReceivingCostumeDataFromServer::tata = list;
        // The flag is raised even though there is no usable entry, which takes the restore past
        // its waiting loop and straight to the missing item.
        CharacterCostumeData::isLoaded = true;

        scene.costume->StartCoroutine(scene.costume->OnGameInitialized());
        scene.StepFor(0.5);
        ASSERT_TRUE(scene.costume->CoC);
        EXPECT_EQ(log->Count("No equipped item to restore; the costume stays as it is."), 1u);
        EXPECT_FALSE(log->Contains("clearing costume"));
        EXPECT_EQ(WardrobeScene::ChildNames(scene.outfit->HeadPosition.get()),
                  std::vector<std::string>{"OldHat"});
        // The child list shows the hat is still in its slot, and this shows that it is the same
        // live object and not a replacement of the same name.
        EXPECT_TRUE(oldHat->IsAlive());
        EXPECT_EQ(scene.outfit->HeadObject, "OldHat");
        EXPECT_EQ(BEXO_LightController::CostumeName, "cat");
        EXPECT_FALSE(scene.materials->CurrentHeadMat);
        // The flag was set before the start, so not one poll was needed, and 0.5 s later the
        // missing entry has not sent the restore back to waiting.
        EXPECT_EQ(scene.costume->number, 0);
    }
}

// Reads in binary mode so that line endings are compared as they were written. A file that cannot
// be opened yields an empty string, which then fails the comparison.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pins the saved text byte for byte: field order, four-space indentation, empty strings written
// out rather than left out, and no line break after the closing brace.
TEST(CharacterCostumeData, SaveReplacesTheCostumeFileWithTheIndentedRecord) {
    WardrobeScene scene("save");
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the save runs.
    std::ofstream(scene.CostumeFile())
        << std::string(4000, 'x');  // longer than the record: nothing may remain
    scene.costume->CCD.headTemplateName = "WizardHat";
    scene.costume->CCD.RightHandTemplateName = "Wand";
    scene.costume->CCD.CenterpointMaterialName = "Wizard_Centerpoint";
    scene.costume->CCD.id = "Default";

    scene.costume->SaveCustomizationData();
    EXPECT_EQ(ReadAll(scene.CostumeFile()), R"({
    "headTemplateName": "WizardHat",
    "bodyTemplateName": "",
    "LeftArmsTemplateName": "",
    "LeftHandTemplateName": "",
    "RightArmsTemplateName": "",
    "RightHandTemplateName": "Wand",
    "LeftLegTemplateName": "",
    "RightLegTemplateName": "",
    "BackTemplateName": "",
    "TailTemplateName": "",
    "MaterialName": "",
    "HeadMaterialName": "",
    "BodyMaterialName": "",
    "UpperBodyMaterialName": "",
    "LeftArmsMaterialName": "",
    "LeftFingerMaterialName": "",
    "LeftLegMaterialName": "",
    "RightArmsMaterialName": "",
    "RightFingerMaterialName": "",
    "RightLegMaterialName": "",
    "CenterpointMaterialName": "Wizard_Centerpoint",
    "id": "Default"
})");
    // The costume file must be the only entry in the data folder after the save.
    for (const auto& entry : std::filesystem::directory_iterator(scene.dataFolder)) {
        EXPECT_EQ(entry.path().filename(), "characterCustomization.json");  // no temporary file left
    }
}

TEST(CharacterCostumeData, ASaveThatCannotBeWrittenIsLoggedAndChangesNothingElse) {
    WardrobeScene scene("unwritable");
    engine::ScopedLogCapture log;
    // The folder "missing" is not created, so the save has no directory to write into and must
    // take its failure path.
    engine::Application::SetPersistentDataPath((scene.dataFolder / "missing").string());
    scene.costume->CCD.id = "Cat_001";
    scene.costume->SaveCustomizationData();
    // Exactly one error is expected, and the save returns normally so the caller can carry on with
    // the record still in memory.
    ASSERT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(log->ContainsSubstring("Costume file not saved: "));
    EXPECT_EQ(scene.costume->CCD.id, "Cat_001");
}

}  // namespace

/*
 * Builds the world the wardrobe tests run in, and the loopback service that answers for the
 * equipped item. Construction goes in a fixed order: shared statics and settings are replaced,
 * fixture content is written to a storage folder, the catalogue loads and downloads it, and only
 * then is the scene instantiated and given its first frame. Tests then move the world on with
 * StepFor, StepUntil or PumpUntil, which differ in how game time and wall-clock time relate.
 * Settings and module statics belong to the whole process, so the destructor puts them back for
 * the next test.
 */
#include "WardrobeScene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "engine/content/ContentCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/data/Json.h"
#include "engine/data/Record.h"
#include "engine/data/SceneData.h"
#include "engine/platform/Application.h"
#include "engine/render/AssetLoaders.h"
#include "engine/render/Light.h"
#include "engine/render/Shader.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterCostumeData.h"
#include "module/wardrobe/CharacterCustomizationController.h"
#include "module/wardrobe/CharacterOutfitController.h"

namespace wardrobe_test {

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = fs::path(COMPANION_SOURCE_DIR) / "tests/module/wardrobe/fixtures/content";
// The materials are the shipped ones, read where the build staged them.
const fs::path kStaged = fs::path(COMPANION_BINARY_DIR) / "content/storage/public/remote_resources/Android";

// A file that can't be opened reads as an empty string, which WriteFixtureContent relies on to
// notice a missing bundle.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture's bundles and catalogue entries, minus the left-out keys (and bundles only they use).
void WriteFixtureContent(testing_support::ContentStorage& storage, const std::set<std::string>& without) {
    // The manifest drives everything below: each asset names its bundle, and the bundle's path
    // decides which folder the bytes come from.
    const auto manifest = engine::data::ParseJson(ReadFile(kFixture / "manifest-additions.json"));
    ASSERT_TRUE(manifest.ok()) << manifest.error;
    std::map<std::string, std::string> bundles;
    std::vector<testing_support::StorageAsset> assets;
    for (const auto& a : (*manifest.value)["assets"]) {
        const std::string key = a["key"].get<std::string>();
        // Skipping before the bundle is read means a bundle enters the map only if some remaining
        // asset uses it.
        if (without.contains(key)) continue;
        testing_support::StorageAsset asset{key, a["kind"].get<std::string>(),
                                            a["bundle"].get<std::string>()};
        asset.labels = a["labels"].get<std::vector<std::string>>();
        // Dependencies are optional in the manifest, while the members read above must be there.
        if (a.contains("dependencies"))
            asset.dependencies = a["dependencies"].get<std::vector<std::string>>();
        // A path starting with "materials/" is read from the build's staged content, so that must
        // exist before these tests run. Other bundles come from the fixture folder.
        const bool shipped = asset.bundle.starts_with("materials/");
        bundles[asset.bundle] = ReadFile((shipped ? kStaged : kFixture) / asset.bundle);
        ASSERT_FALSE(bundles[asset.bundle].empty()) << asset.bundle;
        assets.push_back(std::move(asset));
    }
    storage.Write(bundles, assets);
}

// Components refer to other objects by path from the root, such as "Icons/Cat". The constructor
// looks objects up by these same names, so a rename here has to be made there too.
const char* kScene = R"json({"scene": "MainScene", "objects": [
  {"name": "Directional Light", "components": [{"type": "Light", "fields": {"intensity": 0.33}}]},
  {"name": "GameManager", "components": [{"type": "ReceivingCostumeDataFromServer"}]},
  {"name": "Icons", "children": [
    {"name": "Default", "active": false}, {"name": "Tomato", "active": false},
    {"name": "Cat", "active": false}, {"name": "Brocolli", "active": false}]},
  {"name": "FittingRoomController", "components": [
    {"type": "CharacterCostumeData"},
    {"type": "CharacterOutfitController",
     "fields": {"EquipIcon": ["Icons/Default", "Icons/Tomato", "Icons/Cat", "Icons/Brocolli"]}},
    {"type": "CharacterCustomizationController"}]},
  {"name": "BEXO_v4(Clone)",
   "components": [{"type": "BEXO_LightController",
                   "fields": {"FrontLight": "BEXO_v4(Clone)/FrontLight", "BackLight": "BEXO_v4(Clone)/BackLight"}}],
   "children": [
     {"name": "BEXO_Holder", "scale": [0, 0, 0], "children": [
       {"name": "Bexo_Rig", "children": [
         {"name": "Spine", "children": [
           {"name": "Body"},
           {"name": "Neck", "children": [{"name": "Head"}]},
           {"name": "LeftShoulder", "children": [
             {"name": "LeftArm"}, {"name": "LeftWrist", "children": [{"name": "LeftHand"}]}]},
           {"name": "RightShoulder", "children": [
             {"name": "RightArm"}, {"name": "RightWrist", "children": [{"name": "RightHand"}]}]},
           {"name": "LeftHip", "children": [{"name": "LeftLeg"}]},
           {"name": "RightHip", "children": [{"name": "RightLeg"}]},
           {"name": "Back"},
           {"name": "TailBone", "tag": "Tail"}]}]}]},
     {"name": "Loading_free_yellow"},
     {"name": "Dust_PS", "components": [{"type": "ParticleSystem",
                                          "fields": {"playOnAwake": false, "loop": false}}]},
     {"name": "FrontLight", "components": [{"type": "Light", "fields": {"intensity": 0.5}}]},
     {"name": "BackLight", "components": [{"type": "Light", "fields": {"intensity": 0.5}}]}]}
]})json";

// Same order as the member pointers in the WardrobeScene constructor, which pairs the two lists by
// index.
constexpr const char* kBodyPartNames[] = {"Head",     "Body",        "UpperBody",  "OuterEar",
                                          "InnerEar", "Centerpoint", "LeftArms",   "RightArms",
                                          "LeftLeg",  "RightLeg",    "LeftFinger", "RightFinger"};

}  // namespace

EquippedItemService::EquippedItemService(int equipmentId, bool held)
    : equipmentId_(equipmentId), held_(held) {
    server_ = std::make_unique<testing_support::LoopbackHttpServer>([this](httplib::Server& s) {
        // One request per connection, so no idle kept-alive connection is left when the server
        // goes down.
        s.set_keep_alive_max_count(1);
        s.Get(std::string(ReceivingCostumeDataFromServer::kEquippedItemPath),
              [this](const httplib::Request&, httplib::Response& response) {
                  // Counted on arrival, before any waiting, so a test can see that a held request
                  // has come in.
                  ++requests_;
                  {
                      std::unique_lock lock(mutex_);
                      // A request nobody releases is still answered after ten seconds. The
                      // equipment id is read after the wait, so SetEquipmentId during a hold
                      // changes the answer.
                      released_.wait_for(lock, std::chrono::seconds(10), [&] { return !held_ || stopping_; });
                  }
                  response.set_content(R"({"success":true,"message":"ok","data":[{"id":7,"user_id":1,)"
                                       R"("character_id":1,"equipment_id":)" +
                                           std::to_string(equipmentId_.load()) + "}]}",
                                       "application/json");
              });
    });
}

// Handlers use this object's mutex and condition variable. Waiting ones are let go first, then the
// server is taken down while those members still exist.
EquippedItemService::~EquippedItemService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_.reset();
}

void EquippedItemService::Release() {
    {
        // Changing the flag under the mutex keeps a handler from missing the wake-up between its
        // check and its sleep.
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

// No ids gives a successful reply with an empty list, not one without data. Duplicates are kept,
// and entry members other than equipment_id keep their defaults.
GettingInfoFromReact_Costume EquippedList(const std::vector<int>& equipmentIds) {
    GettingInfoFromReact_Costume list{true, "test", std::vector<CostumeData>{}};
    for (int id : equipmentIds) {
        CostumeData entry;
        entry.equipment_id = id;
        list.data->push_back(entry);
    }
    return list;
}

// These statics outlive any one world, so values left by one test would otherwise show up in the
// next.
void WardrobeScene::ResetShared() {
    CharacterCostumeData::isLoaded = false;
    ReceivingCostumeDataFromServer::tata.reset();
    BEXO_LightController::CostumeName = "default";
    DeafultModeController::_isLobby = true;
}

WardrobeScene::WardrobeScene(const std::string& name, SceneOptions options)
    : savedSettings(engine::Settings::Current()), storage("wardrobe_" + name) {
    ResetShared();
    dataFolder = storage.root() / "data";
    fs::create_directories(dataFolder);
    engine::Application::SetPersistentDataPath(dataFolder.string());
    engine::Settings settings = savedSettings;
    // With no service given, requests go to an unused local port, so they fail on this machine and
    // never reach a real service.
    settings.costumeServiceBaseUrl =
        options.serviceBaseUrl.empty()
            ? "http://127.0.0.1:" + std::to_string(testing_support::LoopbackHttpServer::UnusedPort())
            : options.serviceBaseUrl;
    engine::Settings::SetCurrent(settings);

    // The storage must be filled before the catalogue is loaded from its URL below.
    WriteFixtureContent(storage, options.withoutKeys);
    auto& content = world.Service<engine::ContentCatalogue>();
    content.RegisterLoader("material", engine::LoadMaterialAsset);
    content.SetCacheFolder(storage.cache());
    auto init = content.InitializeAsync();
    auto catalog = content.LoadContentCatalogAsync(storage.CatalogUrl());
    // The checks are EXPECT because a gtest ASSERT contains a return and can't be used in a
    // constructor. These waits step the world, so game time has already moved when a test gets the
    // scene; measure from Now(), not from zero.
    EXPECT_TRUE(StepUntil([&] { return init.IsDone() && catalog.IsDone(); }));
    EXPECT_EQ(catalog.Status(), engine::AsyncOperationStatus::Succeeded) << catalog.OperationException();
    // As the loading scene does: every bundle is local before the companion is dressed.
    for (const char* label : {"Material", "Outfit"}) {
        auto download = content.DownloadDependenciesAsync(label);
        EXPECT_TRUE(StepUntil([&] { return download.IsDone(); }));
        EXPECT_EQ(download.Status(), engine::AsyncOperationStatus::Succeeded)
            << download.OperationException();
        content.Release(download);
    }

    std::string error;
    auto document = engine::SceneDocument::Parse(kScene, "WardrobeScene.json", error);
    EXPECT_TRUE(document) << error;
    if (!document) return;
    document->Instantiate(world, world.sceneManager().CreateScene("MainScene"));

    // The pointers are borrowed from the world and last no longer than its objects.
    companion = world.Find("BEXO_v4(Clone)");
    fittingRoomController = world.Find("FittingRoomController");
    costume = fittingRoomController->GetComponent<CharacterCostumeData>();
    outfit = fittingRoomController->GetComponent<CharacterOutfitController>();
    materials = fittingRoomController->GetComponent<CharacterCustomizationController>();
    lights = companion->GetComponent<BEXO_LightController>();
    mainLight = world.Find("Directional Light")->GetComponent<engine::Light>();
    frontLight = companion->transform()->Find("FrontLight")->gameObject()->GetComponent<engine::Light>();
    backLight = companion->transform()->Find("BackLight")->gameObject()->GetComponent<engine::Light>();
    for (const char* icon : {"Default", "Tomato", "Cat", "Brocolli"}) {
        icons.push_back(world.Find("Icons")->transform()->Find(icon)->gameObject());
    }
    // Set before the first Step, so the components' Start already sees the chosen values.
    costume->HeadNow = options.headNow;
    outfit->ItemCurrentCode = options.itemCurrentCode;

    // Pointers to members let one loop fill the controller's fields. Index 3, for example, puts
    // the material "BEXO_OuterEar" into OuterEar. Add or move a part in both lists together.
    engine::Ref<engine::Material> CharacterCustomizationController::*fields[] = {
        &CharacterCustomizationController::Head,       &CharacterCustomizationController::Body,
        &CharacterCustomizationController::UpperBody,  &CharacterCustomizationController::OuterEar,
        &CharacterCustomizationController::InnerEar,   &CharacterCustomizationController::Centerpoint,
        &CharacterCustomizationController::LeftArms,   &CharacterCustomizationController::RightArms,
        &CharacterCustomizationController::LeftLeg,    &CharacterCustomizationController::RightLeg,
        &CharacterCustomizationController::LeftFinger, &CharacterCustomizationController::RightFinger};
    for (size_t i = 0; i < std::size(fields); ++i) {
        auto part = std::make_unique<engine::Material>(std::string("BEXO_") + kBodyPartNames[i],
                                                       engine::Shader::Find("BEXO/Body"));
        part->SetColor("_BaseColor", engine::Color(0.5f, 0.5f, 0.5f, 1));
        part->SetFloat("_Smoothness", 0.1f);
        part->SetFloat("_OutlineWidth", 0.02f);
        // The field must be set before the move, which leaves part null. The material itself stays
        // at the same address when bodyParts grows.
        materials->*fields[i] = part.get();
        bodyParts.push_back(std::move(part));
    }

    // Starts run, and the companion announces itself as its root component would.
    world.Step(kStep);
    outfit->AssigningBody(companion->transform());
}

WardrobeScene::~WardrobeScene() {
    engine::Settings::SetCurrent(savedSettings);
    ResetShared();
}

// Takes the name without its prefix, so "Head" finds "BEXO_Head". An unknown name gives null.
engine::Material* WardrobeScene::BodyPart(std::string_view name) const {
    for (const auto& part : bodyParts) {
        if (part->name() == "BEXO_" + std::string(name)) return part.get();
    }
    return nullptr;
}

void WardrobeScene::StepFor(double seconds) {
    // The small allowance absorbs rounding in the summed steps: after three steps of 0.01 the
    // clock may read just under 0.03, and a fourth step would follow without it. Lengths between
    // steps round up, so 0.025 takes three steps.
    const double end = Now() + seconds - 1e-6;
    while (Now() < end) world.Step(kStep);
}

// A condition that already holds costs no step, and done() is asked before the deadline, so
// success on the last step still counts. Each 0.01 s step sleeps at least a millisecond, so game
// time runs at most ten times as fast as the wall clock, which leaves background work time to
// finish.
bool WardrobeScene::StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        world.Step(kStep);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WardrobeScene::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // A zero-length step still runs a frame but leaves Now() where it was, so the wait uses up
        // no game time.
        world.Step(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A null slot gives the same empty list as a slot without children; check the pointer first where
// the difference matters.
std::vector<std::string> WardrobeScene::ChildNames(const engine::Transform* slot) {
    std::vector<std::string> names;
    if (!slot) return names;
    for (const engine::Transform* child : slot->children()) names.push_back(child->gameObject()->name());
    return names;
}

// Only builds the path, inside the folder set as the persistent data path; the file need not
// exist.
fs::path WardrobeScene::CostumeFile() const {
    return dataFolder / "characterCustomization.json";
}

}  // namespace wardrobe_test

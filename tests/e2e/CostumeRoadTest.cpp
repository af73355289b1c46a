// The road of a costume change, headless, with the embedded content and the reference costume service:
// "shop" → a tap on the wizard outfit button → the outfit under its slots, the costume file written, the
// equipped item stored by the service → "lobby" → the wizard restored on the main scene's companion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/ui/Button.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/wardrobe/CharacterCustomizationController.h"
#include "services/CostumeServer.h"
#include "services/CostumeStore.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// Runs the module and a costume service inside one test process, joined by loopback HTTP, and
// checks a costume from both ends. SetUp seeds a user and starts the server over a store in a
// temporary folder; Options points the companion at that port. The test then sends host messages,
// advances frames with RunUntil until a condition holds, and reads results from the scene tree,
// the data folder and the same store object the server uses. The server must be up before Options
// is called, because the port is known only then.
class CostumeRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart; the removal below
        // clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("companion-costume-road-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        store = std::make_unique<costume::CostumeStore>((root / "costume.db").string());
        userId = store->SeedDemoUser("road-token");
        server =
            std::make_unique<costume::CostumeServer>(*store, costume::CostumeServer::Settings{"road-key"});
        // Port 0 lets the system pick a free port; the returned number goes into the base URL in
        // Options.
        port = server->Start("127.0.0.1", 0);
    }
    void TearDown() override {
        // The server holds a reference to the store, so it goes first; the folder is deleted once
        // the database's owner is gone.
        server.reset();
        store.reset();
        fs::remove_all(root);
    }

    companion::CompanionOptions Options() const {
        companion::CompanionOptions o = embedded::Options(root);
        o.settings.costumeServiceBaseUrl = "http://127.0.0.1:" + std::to_string(port);
        return o;
    }

    // Tests the condition before each tick, so one that already holds costs no frame. The sleep
    // gives work outside the frame loop real time to finish: 20000 frames × 200 µs is at least 4 s
    // before giving up.
    static bool RunUntil(companion::Companion& c, const std::function<bool()>& done, int frames = 20000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            c.Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The last tick may have fulfilled the condition, so it is checked once more.
        return done();
    }

    // The companion of a scene, and the names of what hangs under one of its slots.
    static GameObject* CompanionIn(engine::World& w, const std::string& scene) {
        for (GameObject* r : w.sceneManager().GetSceneByName(scene)->GetRootGameObjects()) {
            if (r->name() == "BEXO_v4(Clone)") return r;
        }
        return nullptr;
    }
    // A null companion or an unknown slot path gives an empty list, so a polling caller keeps
    // waiting instead of crashing.
    static std::vector<std::string> SlotContents(GameObject* bexo, const std::string& slotPath) {
        std::vector<std::string> names;
        if (engine::Transform* slot = bexo ? bexo->transform()->Find(slotPath) : nullptr) {
            for (engine::Transform* child : slot->children()) names.push_back(child->gameObject()->name());
        }
        return names;
    }

    fs::path root;
    std::unique_ptr<costume::CostumeStore> store;
    std::unique_ptr<costume::CostumeServer> server;
    std::int64_t userId = 0;
    int port = 0;
};

const std::string kHead = "BEXO_Holder/Bexo_Rig/Spine/HeadBone/Head";
const std::string kRightHand = "BEXO_Holder/Bexo_Rig/Spine/RightShoulder/RightWrist/RightHand";
const std::string kBack = "BEXO_Holder/Bexo_Rig/Spine/Back";

TEST_F(CostumeRoad, WizardChosenInTheFittingRoomIsStoredAndRestoredInTheMainScene) {
    // Declared before the companion, so it captures the start-up lines and outlives the companion.
    engine::ScopedLogCapture log;
    companion::Companion c(Options());
    engine::World& w = c.world();
    ASSERT_TRUE(RunUntil(c, [&] { return log->Contains(embedded::kLoaded); }));
    // Token and key must match the user seeded and the server key set in SetUp.
    c.Send("GameManager", "GetUserDataFromReact",
           R"({"message_type":"user_data","user":{"user_token":"road-token","api_key":"road-key"}})");
    ASSERT_TRUE(RunUntil(c, [&] { return CompanionIn(w, "MainScene") != nullptr; }));

    c.Send("GameManager", "GetDataFromReact", R"({"message_type":"navigation","target":"shop"})");
    ASSERT_TRUE(RunUntil(c, [&] {
        // The name is compared first, so the companion is looked up in the fitting room only once
        // that scene is active.
        return w.sceneManager().GetActiveScene()->name() == "FittingRoom_Scene" &&
               CompanionIn(w, "FittingRoom_Scene");
    }));
    GameObject* wizardButton = w.Find("Item_Wizard");
    ASSERT_NE(wizardButton, nullptr);
    auto* button = wizardButton->GetComponent<engine::Button>();
    // The item button binds its tap once its outfit templates have loaded (a second after it starts).
    ASSERT_TRUE(RunUntil(c, [&] { return button->onClick.listenerCount() > 0; }));
    button->Press();
    GameObject* fittingBexo = CompanionIn(w, "FittingRoom_Scene");
    // Comparing the whole list demands exactly one child: a leftover item beside the cape would
    // keep this waiting. Hat and wand are checked next without another frame, so they must be in
    // place by the time the cape is.
    bool dressed = RunUntil(
        c, [&] { return SlotContents(fittingBexo, kBack) == std::vector<std::string>{"WizardCape(Clone)"}; });
    ASSERT_TRUE(dressed) << "slots were not dressed";
    EXPECT_EQ(SlotContents(fittingBexo, kHead), std::vector<std::string>{"WizardHat(Clone)"});
    EXPECT_EQ(SlotContents(fittingBexo, kRightHand), std::vector<std::string>{"Wand(Clone)"});
    EXPECT_EQ(BEXO_LightController::CostumeName, "wizard");

    // The costume file and the service's record.
    const fs::path costumeFile = root / "data" / "characterCustomization.json";
    // File and record may arrive in different frames, so both are polled together; the empty check
    // guards front().
    ASSERT_TRUE(RunUntil(c, [&] {
        auto equipped = store->EquippedItems(userId);
        return fs::exists(costumeFile) && !equipped.empty() && equipped.front().equipmentId == 8;
    })) << "the equipped item was not stored";
    std::ifstream in(costumeFile);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("WizardHat"), std::string::npos);

    // Back in the lobby the restore dresses the main scene's companion; materials follow 0.15 s later.
    c.Send("GameManager", "GetDataFromReact", R"({"message_type":"navigation","target":"lobby"})");
    ASSERT_TRUE(RunUntil(c, [&] { return w.sceneManager().GetActiveScene()->name() == "MainScene"; }));
    GameObject* mainBexo = CompanionIn(w, "MainScene");
    const bool restored = RunUntil(
        c, [&] { return SlotContents(mainBexo, kBack) == std::vector<std::string>{"WizardCape(Clone)"}; });
    ASSERT_TRUE(restored);
    EXPECT_EQ(SlotContents(mainBexo, kHead), std::vector<std::string>{"WizardHat(Clone)"});
    EXPECT_EQ(SlotContents(mainBexo, kRightHand), std::vector<std::string>{"Wand(Clone)"});
    auto* ccc = w.Find("FittingRoomController")->GetComponent<CharacterCustomizationController>();
    ASSERT_NE(ccc, nullptr);
    // The materials follow 0.15 s after the restore, once their loads are in.
    ASSERT_TRUE(RunUntil(c, [&] { return ccc->CurrentHeadMat && ccc->CurrentHeadMat->name() == "Wizard"; }));
    // The name was already "wizard" in the fitting room, so this checks that it still holds after
    // the scene change and restore.
    EXPECT_EQ(BEXO_LightController::CostumeName, "wizard");
    // Both credentials passed through the host message and the service calls, so the whole
    // captured log is searched for them.
    for (const auto& line : log->Texts()) {
        EXPECT_EQ(line.find("road-token"), std::string::npos) << line;
        EXPECT_EQ(line.find("road-key"), std::string::npos) << line;
    }
}

}  // namespace

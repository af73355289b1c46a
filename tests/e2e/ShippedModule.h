/*
 * Gives each test a fresh costume service and a module that talks to it, and steps both the
 * scripted input and the module frame by frame. SetUp clears the shared values and starts the
 * service; StartModule then creates the module with the service's port in its options, and must
 * come before anything that uses the world, sends a message or plays frames. Frames and RunUntil
 * both go through Tick, the one place where time advances. Effects are read back from the scenes,
 * the captured log and the service's request lines.
 */
#pragma once
// The shipped module as a host drives it: the embedding with the embedded content, headless on a fixed
// step, and the reference costume service on loopback with the demo user (token "road-token", key
// "road-key"). Every request the service answers is kept as "<method> <path> <status>".
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"
#include "module/bridge/InfoFromReact.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterCostumeData.h"
#include "services/CostumeServer.h"
#include "services/CostumeStore.h"

namespace shipped {

namespace fs = std::filesystem;

inline const std::string kToken = "road-token";
inline const std::string kKey = "road-key";
inline const std::string kHeadSlot = "BEXO_Holder/Bexo_Rig/Spine/HeadBone/Head";
inline const std::string kBackSlot = "BEXO_Holder/Bexo_Rig/Spine/Back";
inline const std::string kRightHandSlot = "BEXO_Holder/Bexo_Rig/Spine/RightShoulder/RightWrist/RightHand";
// Spells out the same values as kToken and kKey, which SetUp gives to the store and the server;
// change them together.
inline const std::string kUserData =
    R"({"message_type":"user_data","user":{"user_token":"road-token","api_key":"road-key"}})";

// The target goes into the JSON unescaped, so it must hold no quote or backslash: "shop" gives
// {"message_type":"navigation","target":"shop"}.
inline std::string Navigation(const std::string& target) {
    return R"({"message_type":"navigation","target":")" + target + "\"}";
}

class ShippedModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The module's shared values live as long as the process; each test here is a fresh start.
        InfoFromReact::user::current_userToken.clear();
        InfoFromReact::user::current_APIKey.clear();
        InfoFromReact::user::current_lobby_wallpaper.clear();
        ReceivingCostumeDataFromServer::tata.reset();
        CharacterCostumeData::isLoaded = false;
        ChatModeController::_isChat = false;
        DeafultModeController::_isLobby = true;
        BEXO_LightController::CostumeName = "default";
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folders; a folder left over under the same name is removed first.
        root = fs::temp_directory_path() / ("companion-shipped-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        store = std::make_unique<costume::CostumeStore>((root / "costume.db").string());
        userId = store->SeedDemoUser(kToken);
        costume::CostumeServer::Settings settings{kKey};
        // The server may call this from a thread of its own, hence the lock that ServiceLines()
        // takes too.
        settings.log = [this](const std::string& line) {
            std::lock_guard lock(serviceMutex);
            serviceLines.push_back(line);
        };
        server = std::make_unique<costume::CostumeServer>(*store, std::move(settings));
        // Port 0 lets the system pick a free port; the result is kept because Options() builds the
        // service's address from it.
        port = server->Start("127.0.0.1", 0);
    }
    // Users go before what they use: the module talks to the server, the server was given a
    // reference to the store, and the store's database lies in the folder.
    void TearDown() override {
        module.reset();
        server.reset();
        store.reset();
        fs::remove_all(root);
    }

    companion::CompanionOptions Options(
        engine::RuntimePlatform platform = engine::RuntimePlatform::Android) const {
        companion::CompanionOptions o = embedded::Options(root, platform);
        o.settings.costumeServiceBaseUrl = "http://127.0.0.1:" + std::to_string(port);
        return o;
    }

    // Creates the module and runs it until the main scene shows with its companion wired.
    void StartModule(engine::RuntimePlatform platform = engine::RuntimePlatform::Android) {
        module = std::make_unique<companion::Companion>(Options(platform));
        // A failed wait ends only this method, not the calling test, because a fatal assertion
        // returns from the function it stands in.
        ASSERT_TRUE(RunUntil([&] { return log->Contains(embedded::kLoaded); }));
        ASSERT_TRUE(RunUntil([&] { return CompanionIn("MainScene") != nullptr; }));
        Frames(30);  // the companion's wiring waits a frame; its costume initialisation 0.1 s
    }

    engine::World& world() { return module->world(); }
    void Send(const std::string& method, const std::string& text) {
        module->Send("GameManager", method, text);
    }
    void Navigate(const std::string& target) { Send("GetDataFromReact", Navigation(target)); }

    // Runs without pausing, which suits tweens and other module time; to wait for an answer from
    // the service, use RunUntil.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }
    // Frames with a short pause each, so that loopback peers get to answer; generous budget.
    bool RunUntil(const std::function<bool()>& done, int frames = 20000) {
        // The condition is checked before each frame, so one that already holds costs none, and
        // once more after the last. The default budget sleeps for at least 20000 x 200
        // microseconds = 4 s before giving up.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    // Being active is not enough: the scene counts as shown only once the companion is among its
    // roots.
    bool ShowsScene(const std::string& scene) {
        const engine::Scene* active = world().sceneManager().GetActiveScene();
        return active && active->name() == scene && CompanionIn(scene) != nullptr;
    }

    engine::GameObject* CompanionIn(const std::string& scene) {
        engine::Scene* s = world().sceneManager().GetSceneByName(scene);
        if (!s) return nullptr;
        // Only root objects are looked at, so a companion parented under another object is not
        // found; the result is then null, as for a scene that is not there.
        for (engine::GameObject* r : s->GetRootGameObjects()) {
            if (r->name() == "BEXO_v4(Clone)") return r;
        }
        return nullptr;
    }
    // The names of the objects under one of the companion's outfit slots.
    static std::vector<std::string> SlotContents(engine::GameObject* bexo, const std::string& slotPath) {
        // Lists direct children only. A null companion, an unknown path and an empty slot all give
        // an empty list, so check the companion first where the difference matters.
        std::vector<std::string> names;
        if (engine::Transform* slot = bexo ? bexo->transform()->Find(slotPath) : nullptr) {
            for (engine::Transform* child : slot->children()) names.push_back(child->gameObject()->name());
        }
        return names;
    }

    std::vector<std::string> ServiceLines() {
        // Returns a copy made under the lock, so callers can walk it while the service goes on
        // adding lines.
        std::lock_guard lock(serviceMutex);
        return serviceLines;
    }
    size_t ServiceCount(const std::string& line) {
        size_t n = 0;
        // The whole line must match, method, path and status included; each match adds 1.
        for (const auto& l : ServiceLines()) n += l == line;
        return n;
    }
    size_t LogCountContaining(const std::string& fragment) {
        size_t n = 0;
        // Matches part of a line, unlike ServiceCount, and counts a line once however often the
        // fragment occurs in it.
        for (const auto& l : log->Texts()) n += l.find(fragment) != std::string::npos;
        return n;
    }

    engine::ScopedLogCapture log;
    engine::ScriptedInput script;
    fs::path root;
    std::unique_ptr<costume::CostumeStore> store;
    std::unique_ptr<costume::CostumeServer> server;
    std::int64_t userId = 0;
    int port = 0;
    // Null until StartModule, and again after TearDown.
    std::unique_ptr<companion::Companion> module;

private:
    void Tick() {
        // The script moves first, so that this frame's touches are in the input when the module
        // runs. Both use the module's fixed step, which keeps gesture times in line with module
        // time: a 2 s drag lasts 2 s of frames, however fast they run.
        script.Advance(module->world().Service<engine::Input>(),
                       static_cast<float>(module->options().fixedDelta));
        module->Tick();
    }
    std::mutex serviceMutex;
    std::vector<std::string> serviceLines;
};

}  // namespace shipped

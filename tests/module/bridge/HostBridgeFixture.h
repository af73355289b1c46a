#pragma once
// What the host bridge routes to, on the companion the modes tests build: the scenes "LoadingScene",
// "MainScene" and "FittingRoom_Scene"; the persistent "GameManager" with InfoFromReact, the costume service
// client and the scene controller; in each content scene the modes tests' objects, wired by the companion
// itself ("ControllerTower" with the chat mode, "MainController" with the lobby mode, "FittingRoomController"
// with the fitting-room view, "BEXO_v4(Clone)" with its cameras, shadow and "Background"); a lobby
// background loader stand-in on that "Background"; and a loopback costume service that counts
// equipped-item requests.
//
// Nothing records calls: `effects` lists what the callees did, as the world shows it, in the order seen
// (see Checkpoint). A routing case is a message, a scene, a mode and the expected effects and log lines.
// The routing tables (HostRoutingCases.h) run on this fixture.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "module/bridge/HostRoutingCases.h"
#include "module/ui/ImageLoader.h"
#include "module/voice/ModesFixture.h"
#include "support/LoopbackHttpServer.h"

class ChatModeController;
class DeafultModeController;
class FiitingRoomController;
class InfoFromReact;

namespace engine {
class Camera;
}

namespace bridge_testing {

// The lobby background loader with the two methods the host bridge calls by name noted instead of run (and
// nothing loaded at start); a note is an effect like any other (HostBridgeFixture::Note).
class LobbyLoaderStandIn : public ImageLoader {
    ENGINE_COMPONENT(LobbyLoaderStandIn, ImageLoader)

public:
    static void Describe(engine::TypeBuilder<LobbyLoaderStandIn>& t);

    std::function<void(std::string)> note;

    void Start() override {}
    void UpdateLobbyBG();
    void LoadAddressableAndApplyTexture(std::string addressableKey);
};

class HostBridgeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the named scene the one showing: its root objects active, the other content scene's inactive,
    // and the engine's active scene set. Any other name shows the loading scene.
    void Show(std::string_view sceneName);
    // Puts the main scene's companion in the mode, the way the host would (from the lobby), and lets the
    // transition end; then starts a new record of effects.
    void EnterMode(Mode mode);

    // Posts a host call to "GameManager", runs the frame that delivers it, then checkpoints.
    void Host(std::string method, std::string text);
    // Runs a second of frames, so that every tween started has ended, then checkpoints.
    void Settle();
    void Step(int frames = 1);

    // Compares the world with the last checkpoint and appends what changed to `effects`, in this order:
    // "chat on", "chat off", "island", "lobby", "shadow shown", "page reset", and, only once settled (no
    // fitting-room tween under way), "panel hidden" / "panel shown". The scene controller's transition
    // start and the loader stand-in checkpoint first, then append their own note, so effects before and
    // after them keep their order.
    void Checkpoint(bool settled = false);
    // A new record: the world as it is now is the reference, `effects` and the log are cleared.
    void Rebase();
    // Runs frames until no HTTP request is left (bounded), then returns the equipped-item requests the
    // costume service has answered so far.
    int EquippedItemRequests();
    std::string LastAuthorization();
    std::string LastSecretKey();

    // The host bridge's own log lines, in order.
    std::vector<std::string> BridgeLogLines();

    // Sets the mode and the scene (and the seeds of the shared user values), sends the case's message and
    // checks effects, log lines, shared values and requests.
    void CheckNavigationCase(const NavigationCase& c);
    void CheckUserDataCase(const UserDataCase& c);

    engine::ScopedLogCapture log;
    engine::Settings savedSettings = engine::Settings::Current();
    std::unique_ptr<testing_support::LoopbackHttpServer> costumeService;
    modes_test::ModesAssets assets;
    engine::World world;

    std::vector<std::string> effects;
    engine::Scene* loadingScene = nullptr;
    engine::Scene* mainScene = nullptr;
    engine::Scene* fittingRoomScene = nullptr;
    engine::GameObject* gameManager = nullptr;
    InfoFromReact* info = nullptr;
    ChatModeController* chat = nullptr;
    DeafultModeController* lobby = nullptr;
    FiitingRoomController* fittingRoom = nullptr;
    engine::GameObject* mainCompanion = nullptr;
    LobbyLoaderStandIn* lobbyLoader = nullptr;

private:
    // What the callees change, read from the objects themselves.
    struct Snapshot {
        bool isChat = false;
        bool isLobby = true;
        bool modelCamera = false;
        bool freeLookCamera = false;
        bool shadow = false;
        engine::Quaternion fittingTurn;
        float fittingFieldOfView = 0;
    };
    Snapshot Take();
    engine::GameObject* MainChild(const char* path);
    void Note(std::string effect);

    Snapshot last_;
    // Held by reference: a case may destroy the companion.
    engine::Ref<engine::GameObject> companion_;
    engine::Ref<engine::GameObject> fittingHolder_;
    engine::Ref<engine::Camera> fittingCamera_;
    std::mutex serviceMutex_;
    int equippedItemRequests_ = 0;
    std::string lastAuthorization_;
    std::string lastSecretKey_;
};

}  // namespace bridge_testing

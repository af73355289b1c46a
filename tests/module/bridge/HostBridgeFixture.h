#pragma once
// What the host bridge routes to, built small: the scenes "LoadingScene", "MainScene" and
// "FittingRoom_Scene"; the persistent "GameManager" with InfoFromReact, the costume service client and the
// scene controller; "ControllerTower" (chat mode) and "MainController" (lobby mode) in the main scene;
// "FittingRoomController" in the fitting room; the companion "BEXO_v4(Clone)" with its "Background" and a
// lobby background loader stand-in; and a loopback costume service that counts equipped-item requests.
//
// Every callee reached is appended to `calls` in order ("ChatModeController.EnterChatMode", ...), so a
// routing case is a message, a scene, the mode flags and the expected calls and log lines. The routing
// tables (HostRoutingCases.h) run on this fixture; a fixture with the real content scenes loaded can run
// them too by overriding Show and keeping `calls` filled the same way.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "module/bridge/HostRoutingCases.h"
#include "module/ui/ImageLoader.h"
#include "support/LoopbackHttpServer.h"

class InfoFromReact;

namespace bridge_testing {

// The lobby background loader with the two methods the host bridge calls by name recorded instead of run
// (and nothing loaded at start).
class LobbyLoaderStandIn : public ImageLoader {
    ENGINE_COMPONENT(LobbyLoaderStandIn, ImageLoader)

public:
    static void Describe(engine::TypeBuilder<LobbyLoaderStandIn>& t);

    std::vector<std::string>* calls = nullptr;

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
    virtual void Show(std::string_view sceneName);

    // Posts a host call to "GameManager" and runs the frame that delivers it.
    void Host(std::string method, std::string text);
    void Step(int frames = 1);
    // Runs frames until no HTTP request is left (bounded), then returns the equipped-item requests the
    // costume service has answered so far.
    int EquippedItemRequests();
    std::string LastAuthorization();
    std::string LastSecretKey();

    // The host bridge's own log lines, in order.
    std::vector<std::string> BridgeLogLines();

    // Sets the scene and the flags (and the seeds of the shared user values), sends the case's message and
    // checks calls, log lines, shared values and requests.
    void CheckNavigationCase(const NavigationCase& c);
    void CheckUserDataCase(const UserDataCase& c);

    engine::ScopedLogCapture log;
    engine::Settings savedSettings = engine::Settings::Current();
    std::unique_ptr<testing_support::LoopbackHttpServer> costumeService;
    engine::World world;

    std::vector<std::string> calls;
    engine::Scene* loadingScene = nullptr;
    engine::Scene* mainScene = nullptr;
    engine::Scene* fittingRoomScene = nullptr;
    engine::GameObject* gameManager = nullptr;
    InfoFromReact* info = nullptr;
    engine::GameObject* mainCompanion = nullptr;
    LobbyLoaderStandIn* lobbyLoader = nullptr;

private:
    std::mutex serviceMutex_;
    int equippedItemRequests_ = 0;
    std::string lastAuthorization_;
    std::string lastSecretKey_;
};

}  // namespace bridge_testing

#include "module/bridge/HostBridgeFixture.h"

#include <chrono>
#include <thread>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Application.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/platform/HostBridge.h"
#include "module/bridge/InfoFromReact.h"
#include "module/scenes/SceneController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterCostumeData.h"
#include "module/wardrobe/FiitingRoomController.h"

ENGINE_REGISTER_COMPONENT_NAMED(bridge_testing::LobbyLoaderStandIn, "LobbyLoaderStandIn")

namespace bridge_testing {

void LobbyLoaderStandIn::Describe(engine::TypeBuilder<LobbyLoaderStandIn>& t) {
    t.Method("UpdateLobbyBG", &LobbyLoaderStandIn::UpdateLobbyBG)
        .Method("LoadAddressableAndApplyTexture", &LobbyLoaderStandIn::LoadAddressableAndApplyTexture);
}

void LobbyLoaderStandIn::UpdateLobbyBG() {
    if (calls) calls->push_back("ImageLoader.UpdateLobbyBG");
}

void LobbyLoaderStandIn::LoadAddressableAndApplyTexture(std::string addressableKey) {
    if (calls) calls->push_back("ImageLoader.LoadAddressableAndApplyTexture(" + addressableKey + ")");
}

namespace {

void ResetSharedState() {
    ChatModeController::_isChat = false;
    DeafultModeController::_isLobby = true;
    ChatModeController::callRecorder = nullptr;
    DeafultModeController::callRecorder = nullptr;
    FiitingRoomController::callRecorder = nullptr;
    InfoFromReact::user::current_userToken.clear();
    InfoFromReact::user::current_APIKey.clear();
    InfoFromReact::user::current_lobby_wallpaper.clear();
    ReceivingCostumeDataFromServer::tata.reset();
    CharacterCostumeData::isLoaded = false;
}

}  // namespace

void HostBridgeFixture::SetUp() {
    ResetSharedState();
    costumeService = std::make_unique<testing_support::LoopbackHttpServer>([this](httplib::Server& server) {
        server.Get(std::string(ReceivingCostumeDataFromServer::kEquippedItemPath),
                   [this](const httplib::Request& request, httplib::Response& response) {
                       {
                           std::lock_guard lock(serviceMutex_);
                           ++equippedItemRequests_;
                           lastAuthorization_ = request.get_header_value("Authorization");
                           lastSecretKey_ = request.get_header_value("SecretKey");
                       }
                       response.set_content(R"({"success":true,"message":"ok","data":[]})",
                                            "application/json");
                   });
    });
    engine::Settings settings = savedSettings;
    settings.costumeServiceBaseUrl = costumeService->BaseUrl();
    engine::Settings::SetCurrent(settings);
    // Enough memory for the two-scene strategy, so the controller switches instead of loading on demand.
    engine::DeviceInfo::SetSystemMemorySize(16000);
    engine::DeviceInfo::SetGraphicsMemorySize(4096);

    const auto record = [this](std::string_view call) { calls.emplace_back(call); };
    ChatModeController::callRecorder = record;
    DeafultModeController::callRecorder = record;
    FiitingRoomController::callRecorder = record;

    engine::SceneManager& scenes = world.sceneManager();
    loadingScene = scenes.CreateScene("LoadingScene");
    mainScene = scenes.CreateScene("MainScene");
    fittingRoomScene = scenes.CreateScene("FittingRoom_Scene");

    gameManager = world.CreateGameObject("GameManager", loadingScene);
    scenes.DontDestroyOnLoad(gameManager);
    auto* controller = gameManager->AddComponent<SceneController>();
    controller->OnSceneTransitionStart.AddListener([this](const std::string& target) {
        calls.push_back(target == "Main" ? "SceneController.SwitchToMainScene"
                                         : "SceneController.SwitchToCustomizationScene");
    });
    info = gameManager->AddComponent<InfoFromReact>();
    gameManager->AddComponent<ReceivingCostumeDataFromServer>();

    auto* chat = world.CreateGameObject("ControllerTower", mainScene)->AddComponent<ChatModeController>();
    auto* lobby = world.CreateGameObject("MainController", mainScene)->AddComponent<DeafultModeController>();
    mainCompanion = world.CreateGameObject("BEXO_v4(Clone)", mainScene);
    engine::GameObject* background = world.CreateGameObject("Background", mainScene);
    background->transform()->SetParent(mainCompanion->transform());
    lobbyLoader = background->AddComponent<LobbyLoaderStandIn>();
    lobbyLoader->calls = &calls;

    auto* fittingRoom = world.CreateGameObject("FittingRoomController", fittingRoomScene)
                            ->AddComponent<FiitingRoomController>();
    engine::GameObject* fittingCompanion = world.CreateGameObject("BEXO_v4(Clone)", fittingRoomScene);
    world.CreateGameObject("Background_FittingRoom", fittingRoomScene)
        ->transform()
        ->SetParent(fittingCompanion->transform());

    info->CMC = chat;
    info->DMC = lobby;
    info->FRC = fittingRoom;

    Show("MainScene");
    Step();
    log->Clear();
    calls.clear();
}

void HostBridgeFixture::TearDown() {
    ResetSharedState();
    engine::Settings::SetCurrent(savedSettings);
}

void HostBridgeFixture::Show(std::string_view sceneName) {
    const bool main = sceneName == "MainScene";
    const bool fitting = sceneName == "FittingRoom_Scene";
    for (engine::GameObject* root : mainScene->GetRootGameObjects()) root->SetActive(main);
    for (engine::GameObject* root : fittingRoomScene->GetRootGameObjects()) root->SetActive(fitting);
    world.sceneManager().SetActiveScene(main ? mainScene : fitting ? fittingRoomScene : loadingScene);
}

void HostBridgeFixture::Host(std::string method, std::string text) {
    world.PostHostMessage("GameManager", std::move(method), std::move(text));
    Step();
}

void HostBridgeFixture::Step(int frames) {
    world.StepFrames(frames);
}

int HostBridgeFixture::EquippedItemRequests() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (world.Service<engine::HttpClient>().ActiveCount() > 0 &&
           std::chrono::steady_clock::now() < deadline) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(serviceMutex_);
    return equippedItemRequests_;
}

std::string HostBridgeFixture::LastAuthorization() {
    std::lock_guard lock(serviceMutex_);
    return lastAuthorization_;
}

std::string HostBridgeFixture::LastSecretKey() {
    std::lock_guard lock(serviceMutex_);
    return lastSecretKey_;
}

std::vector<std::string> HostBridgeFixture::BridgeLogLines() {
    static const std::vector<std::string> kBridgeLines = {"Data is missing.", "switching noiw",
                                                          "switching to Shop"};
    std::vector<std::string> out;
    for (const std::string& line : log.sink().Texts()) {
        for (const std::string& known : kBridgeLines) {
            if (line == known) out.push_back(line);
        }
    }
    return out;
}

void HostBridgeFixture::CheckNavigationCase(const NavigationCase& c) {
    Show(c.scene);
    ChatModeController::_isChat = c.isChat;
    DeafultModeController::_isLobby = c.isLobby;
    calls.clear();
    log->Clear();
    Host("GetDataFromReact", c.text);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(BridgeLogLines(), c.logLines);
    // Navigation never touches the shared user values and never asks the costume service.
    EXPECT_EQ(InfoFromReact::user::current_userToken, "");
    EXPECT_EQ(EquippedItemRequests(), 0);
}

void HostBridgeFixture::CheckUserDataCase(const UserDataCase& c) {
    Show(c.scene);
    InfoFromReact::user::current_userToken = kSeedToken;
    InfoFromReact::user::current_APIKey = kSeedKey;
    InfoFromReact::user::current_lobby_wallpaper = kSeedWallpaper;
    calls.clear();
    log->Clear();
    Host("GetUserDataFromReact", c.text);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(BridgeLogLines(), c.logLines);
    EXPECT_EQ(InfoFromReact::user::current_userToken, c.token);
    EXPECT_EQ(InfoFromReact::user::current_APIKey, c.key);
    EXPECT_EQ(InfoFromReact::user::current_lobby_wallpaper, c.wallpaper);
    EXPECT_EQ(EquippedItemRequests(), c.equippedItemRequests);
    if (c.equippedItemRequests > 0) {
        // The request read the values this message left behind (the server trims a trailing blank).
        std::string authorization = "Bearer " + c.token;
        while (!authorization.empty() && authorization.back() == ' ') authorization.pop_back();
        EXPECT_EQ(LastAuthorization(), authorization);
        EXPECT_EQ(LastSecretKey(), c.key);
    }
}

}  // namespace bridge_testing

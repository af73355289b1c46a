/*
 * Builds a world in which host messages can be sent to "GameManager" and their consequences read
 * back from the objects they change. SetUp starts a loopback costume service, creates the scenes,
 * wires the controllers and ends with a reference snapshot. A test then posts a message, steps
 * frames, and Checkpoint turns the differences between two snapshots into named effects, while
 * callbacks add their own through Note. The check functions at the end run whole table rows
 * through this sequence. Rebase must come after any preparation, or the effects of preparing would
 * count as effects of the message.
 */
#include "module/bridge/HostBridgeFixture.h"

#include <chrono>
#include <cmath>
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
#include "engine/render/Camera.h"
#include "module/bridge/InfoFromReact.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/scenes/SceneController.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterCostumeData.h"
#include "module/wardrobe/CharacterOutfitController.h"
#include "module/wardrobe/FiitingRoomController.h"

ENGINE_REGISTER_COMPONENT_NAMED(bridge_testing::LobbyLoaderStandIn, "LobbyLoaderStandIn")

namespace bridge_testing {

// The text names given here are what a call by name is matched against, so they must stay equal to
// the names the caller uses.
void LobbyLoaderStandIn::Describe(engine::TypeBuilder<LobbyLoaderStandIn>& t) {
    t.Method("UpdateLobbyBG", &LobbyLoaderStandIn::UpdateLobbyBG)
        .Method("LoadAddressableAndApplyTexture", &LobbyLoaderStandIn::LoadAddressableAndApplyTexture);
}

// Until SetUp assigns the callback, a call is silently dropped.
void LobbyLoaderStandIn::UpdateLobbyBG() {
    if (note) note("ImageLoader.UpdateLobbyBG");
}

void LobbyLoaderStandIn::LoadAddressableAndApplyTexture(std::string addressableKey) {
    if (note) note("ImageLoader.LoadAddressableAndApplyTexture(" + addressableKey + ")");
}

namespace {

// Passed as the step length, so stepping one second is about 60 frames.
constexpr double kFrame = 1.0 / 60.0;
// The fitting room's camera field of view with the panel shown and hidden.
constexpr float kPanelShownFieldOfView = 40;
constexpr float kPanelHiddenFieldOfView = 45;

// These are statics and outlive each test's world. Both SetUp and TearDown call this, so a test
// neither inherits values nor leaves them behind, whatever ran before it.
void ResetSharedState() {
    ChatModeController::_isChat = false;
    DeafultModeController::_isLobby = true;
    BEXO_LightController::CostumeName = "default";
    InfoFromReact::user::current_userToken.clear();
    InfoFromReact::user::current_APIKey.clear();
    InfoFromReact::user::current_lobby_wallpaper.clear();
    ReceivingCostumeDataFromServer::tata.reset();
    CharacterCostumeData::isLoaded = false;
}

// Looks at root objects only, not their children. The first root with the name decides: if it
// lacks the component the result is null, even if a later root of that name has it.
template <class T>
T* ComponentOfRoot(engine::Scene* scene, const std::string& name) {
    for (engine::GameObject* root : scene->GetRootGameObjects()) {
        if (root->name() == name) return root->GetComponent<T>();
    }
    return nullptr;
}

engine::GameObject* RootOf(engine::Scene* scene, const std::string& name) {
    for (engine::GameObject* root : scene->GetRootGameObjects()) {
        if (root->name() == name) return root;
    }
    return nullptr;
}

// Tweened floats need not land exactly on their target: 40.0005 counts as 40, while 40.01 does
// not.
bool Near(float a, float b) {
    return std::fabs(a - b) < 1e-3f;
}

}  // namespace

// The order matters: the service must be listening before its address goes into the settings, and
// the settings must be current before the components that use them are created. A failed ASSERT
// leaves this function at once, with the later pointers still null.
void HostBridgeFixture::SetUp() {
    ResetSharedState();
    modes_test::NameChatLayers();
    costumeService = std::make_unique<testing_support::LoopbackHttpServer>([this](httplib::Server& server) {
        server.Get(std::string(ReceivingCostumeDataFromServer::kEquippedItemPath),
                   [this](const httplib::Request& request, httplib::Response& response) {
                       {
                           // The handler runs on a server thread while the test reads on its own,
                           // so these members are touched only under the mutex. The inner braces
                           // release it before the response is filled in.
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

    engine::SceneManager& scenes = world.sceneManager();
    loadingScene = scenes.CreateScene("LoadingScene");
    mainScene = scenes.CreateScene("MainScene");
    fittingRoomScene = scenes.CreateScene("FittingRoom_Scene");

    gameManager = world.CreateGameObject("GameManager", loadingScene);
    // The content scenes are built without their own "GameManager", so this persistent one is the
    // single receiver for messages addressed by that name.
    scenes.DontDestroyOnLoad(gameManager);
    auto* controller = gameManager->AddComponent<SceneController>();
    // The transition's start is the scene controller's own notification; it is raised before any object of
    // either scene changes.
    controller->OnSceneTransitionStart.AddListener(
        [this](const std::string& target) { Note("transition to " + target); });
    info = gameManager->AddComponent<InfoFromReact>();
    gameManager->AddComponent<ReceivingCostumeDataFromServer>();

    // Both content scenes are built inactive; each companion wires itself when its scene first shows.
    Show("LoadingScene");
    ASSERT_TRUE(modes_test::BuildScene(
        world, mainScene, modes_test::Without(modes_test::MainSceneObjects(), "GameManager"), assets));
    // The fitting room's own camera, which the view moves and zooms (an editor-set reference).
    modes_test::SceneObjects fittingObjects =
        modes_test::Without(modes_test::FittingRoomObjects(), "GameManager");
    fittingObjects.emplace_back("Fitting Camera",
                                R"({"name": "Fitting Camera", "components": [{"type": "Camera"}]})");
    ASSERT_TRUE(modes_test::BuildScene(world, fittingRoomScene, fittingObjects, assets));
    // Roots built since the previous call were not covered by it, so the scene is shown again to
    // leave both content scenes inactive.
    Show("LoadingScene");

    chat = ComponentOfRoot<ChatModeController>(mainScene, "ControllerTower");
    lobby = ComponentOfRoot<DeafultModeController>(mainScene, "MainController");
    fittingRoom = ComponentOfRoot<FiitingRoomController>(fittingRoomScene, "FittingRoomController");
    mainCompanion = RootOf(mainScene, "BEXO_v4(Clone)");
    companion_ = mainCompanion;
    engine::GameObject* fittingCamera = RootOf(fittingRoomScene, "Fitting Camera");
    ASSERT_TRUE(chat && lobby && fittingRoom && mainCompanion && fittingCamera);
    fittingCamera_ = fittingCamera->GetComponent<engine::Camera>();
    fittingRoom->CameraMain = fittingCamera;
    // The main scene has its own root called "FittingRoomController", which carries the outfit
    // controller; it is not the object of the same name in the fitting room scene used above.
    chat->COC = ComponentOfRoot<CharacterOutfitController>(mainScene, "FittingRoomController");
    info->CMC = chat;
    info->DMC = lobby;

    engine::Transform* background = mainCompanion->transform()->Find("Background");
    ASSERT_NE(background, nullptr);
    lobbyLoader = background->gameObject()->AddComponent<LobbyLoaderStandIn>();
    lobbyLoader->note = [this](std::string call) { Note(std::move(call)); };

    // The fitting room once, so that its companion hands its view to the host bridge, then the main scene.
    Show("FittingRoom_Scene");
    Step(3);
    // Unlike CMC and DMC, which are assigned by hand above, this reference has to arrive through
    // the companion's own wiring, so a missing hand-over stops SetUp here.
    ASSERT_EQ(info->FRC.get(), fittingRoom);
    fittingHolder_ = fittingRoom->BEXOTarget;
    ASSERT_TRUE(fittingHolder_);
    // Turned away, so that a page reset shows.
    fittingHolder_->transform()->Rotate(engine::Vector3::Up(), 90.0f);
    Show("MainScene");
    // The wiring and every start-up wait the companion's components have.
    world.StepSeconds(1, kFrame);
    ASSERT_TRUE(DeafultModeController::_isLobby);
    ASSERT_TRUE(MainChild("ModelCamera")->activeSelf());
    // Hidden, as the shop's button leaves it, so that showing it is seen.
    lobby->CloseCharacterShadow_Lobby();
    Rebase();
}

// The settings are process-wide as well, so the loopback address must not stay current once its
// server is gone.
void HostBridgeFixture::TearDown() {
    ResetSharedState();
    engine::Settings::SetCurrent(savedSettings);
}

// Gives null both when the companion has been destroyed and when the path leads nowhere, so
// callers need just one check.
engine::GameObject* HostBridgeFixture::MainChild(const char* path) {
    engine::Transform* t = companion_ ? companion_->transform()->Find(path) : nullptr;
    return t ? t->gameObject() : nullptr;
}

// Anything missing reads as a default: false, the identity turn or a zero field of view. A
// snapshot can therefore be taken even after a case has destroyed the companion.
HostBridgeFixture::Snapshot HostBridgeFixture::Take() {
    Snapshot s;
    s.isChat = ChatModeController::_isChat;
    s.isLobby = DeafultModeController::_isLobby;
    const auto active = [this](const char* path) {
        engine::GameObject* go = MainChild(path);
        return go && go->activeSelf();
    };
    s.modelCamera = active("ModelCamera");
    s.freeLookCamera = active("FreeLookCamera");
    s.shadow = active("BEXO_Holder/Walk.001/sahdow");
    s.fittingTurn = fittingHolder_ ? fittingHolder_->transform()->rotation() : engine::Quaternion::Identity();
    s.fittingFieldOfView = fittingCamera_ ? fittingCamera_->fieldOfView : 0;
    return s;
}

void HostBridgeFixture::Checkpoint(bool settled) {
    const Snapshot before = last_;
    const Snapshot now = Take();
    // The reference moves forward before the comparison, so a change is reported by one checkpoint
    // and not again by the next. Changes made and undone between two checkpoints leave no trace.
    last_ = now;
    if (!before.isChat && now.isChat) effects.emplace_back("chat on");
    if (before.isChat && !now.isChat) effects.emplace_back("chat off");
    if (!before.freeLookCamera && now.freeLookCamera) effects.emplace_back("island");
    // Back to the lobby camera with the lobby flag, chat not ending with it (that is the chat's own return).
    if (!before.isLobby && now.isLobby && now.modelCamera && before.isChat == now.isChat)
        effects.emplace_back("lobby");
    if (!before.shadow && now.shadow) effects.emplace_back("shadow shown");
    // Facing the camera: the turn the fitting room places the companion with.
    const engine::Quaternion facing = engine::Quaternion{0, 180, 0, 1}.Normalized();
    // Read as x, y, z, w, the facing value is a turn of about 179.36 degrees about y, not 180, and
    // the tolerance is tight enough to tell them apart. The view must also have moved: a companion
    // already facing the camera gives no effect, which is why SetUp turns it by 90 degrees.
    if (engine::Quaternion::Angle(before.fittingTurn, now.fittingTurn) > 0.01f &&
        engine::Quaternion::Angle(now.fittingTurn, facing) < 0.01f)
        effects.emplace_back("page reset");
    // During a tween the field of view passes through values that mean nothing yet. If it goes
    // from 40 to 45, an early checkpoint may store 40.3 as the reference; the settled one then
    // compares 40.3 with 45 and adds "panel hidden".
    if (!settled) return;
    const float fov = now.fittingFieldOfView;
    if (!Near(before.fittingFieldOfView, fov) && Near(fov, kPanelHiddenFieldOfView))
        effects.emplace_back("panel hidden");
    if (!Near(before.fittingFieldOfView, fov) && Near(fov, kPanelShownFieldOfView))
        effects.emplace_back("panel shown");
}

void HostBridgeFixture::Note(std::string effect) {
    // Callbacks arrive in the middle of a frame, so this checkpoint is an unsettled one and leaves
    // the panel effects to Settle.
    Checkpoint();
    effects.push_back(std::move(effect));
}

void HostBridgeFixture::Rebase() {
    last_ = Take();
    effects.clear();
    log->Clear();
}

// Only the roots of the two content scenes are switched. "GameManager" persists outside them and
// stays able to receive messages whichever scene shows.
void HostBridgeFixture::Show(std::string_view sceneName) {
    const bool main = sceneName == "MainScene";
    const bool fitting = sceneName == "FittingRoom_Scene";
    for (engine::GameObject* root : mainScene->GetRootGameObjects()) root->SetActive(main);
    for (engine::GameObject* root : fittingRoomScene->GetRootGameObjects()) root->SetActive(fitting);
    world.sceneManager().SetActiveScene(main ? mainScene : fitting ? fittingRoomScene : loadingScene);
}

// Lobby needs no call because SetUp ends in it; the function expects to start from there with the
// main scene showing. In Island both flags are false, which the two assertions cover.
void HostBridgeFixture::EnterMode(Mode mode) {
    if (mode == Mode::Chat) chat->EnterChatMode();
    if (mode == Mode::Island) lobby->SwitchToIslandMode();
    world.StepSeconds(1, kFrame);
    ASSERT_EQ(ChatModeController::_isChat, mode == Mode::Chat);
    ASSERT_EQ(DeafultModeController::_isLobby, mode == Mode::Lobby);
    Rebase();
}

void HostBridgeFixture::Host(std::string method, std::string text) {
    world.PostHostMessage("GameManager", std::move(method), std::move(text));
    Step();
    Checkpoint();
}

void HostBridgeFixture::Settle() {
    world.StepSeconds(1, kFrame);
    Checkpoint(true);
}

void HostBridgeFixture::Step(int frames) {
    world.StepFrames(frames, kFrame);
}

int HostBridgeFixture::EquippedItemRequests() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Requests are finished by stepping frames, so waiting alone would not be enough; the short
    // sleep gives the server thread time to answer. After five seconds the loop gives up and the
    // count so far is returned.
    while (world.Service<engine::HttpClient>().ActiveCount() > 0 &&
           std::chrono::steady_clock::now() < deadline) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(serviceMutex_);
    return equippedItemRequests_;
}

// Returns a copy made under the lock, so a later request cannot change the text while the test
// compares it.
std::string HostBridgeFixture::LastAuthorization() {
    std::lock_guard lock(serviceMutex_);
    return lastAuthorization_;
}

std::string HostBridgeFixture::LastSecretKey() {
    std::lock_guard lock(serviceMutex_);
    return lastSecretKey_;
}

// Keeps only lines equal to a known text in full, in log order and with repeats. The spellings,
// "noiw" included, must match what is logged.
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
    // The mode comes before the scene, because its controllers belong to the main scene and need
    // it showing while their transitions run.
    EnterMode(c.mode);
    Show(c.scene);
    Rebase();
    Host("GetDataFromReact", c.text);
    Settle();
    EXPECT_EQ(effects, c.effects);
    EXPECT_EQ(BridgeLogLines(), c.logLines);
    // Navigation never touches the shared user values and never asks the costume service.
    EXPECT_EQ(InfoFromReact::user::current_userToken, "");
    // Checked last because it steps further frames, which could add effects to the list compared
    // above.
    EXPECT_EQ(EquippedItemRequests(), 0);
}

void HostBridgeFixture::CheckUserDataCase(const UserDataCase& c) {
    Show(c.scene);
    // With seeds in place, a value the message leaves alone can be told from one it clears or
    // replaces.
    InfoFromReact::user::current_userToken = kSeedToken;
    InfoFromReact::user::current_APIKey = kSeedKey;
    InfoFromReact::user::current_lobby_wallpaper = kSeedWallpaper;
    Rebase();
    // No Settle follows, so panel effects cannot appear in these cases; the mode is the lobby left
    // by SetUp.
    Host("GetUserDataFromReact", c.text);
    EXPECT_EQ(effects, c.effects);
    EXPECT_EQ(BridgeLogLines(), c.logLines);
    EXPECT_EQ(InfoFromReact::user::current_userToken, c.token);
    EXPECT_EQ(InfoFromReact::user::current_APIKey, c.key);
    EXPECT_EQ(InfoFromReact::user::current_lobby_wallpaper, c.wallpaper);
    EXPECT_EQ(EquippedItemRequests(), c.equippedItemRequests);
    if (c.equippedItemRequests > 0) {
        // The request read the values this message left behind (the server trims a trailing blank).
        std::string authorization = "Bearer " + c.token;
        while (!authorization.empty() && authorization.back() == ' ') authorization.pop_back();
        // With an empty token the loop above shortens "Bearer " to "Bearer", which is what the
        // service then sees.
        EXPECT_EQ(LastAuthorization(), authorization);
        EXPECT_EQ(LastSecretKey(), c.key);
    }
}

}  // namespace bridge_testing

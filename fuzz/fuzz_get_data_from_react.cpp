// Feeds outside text to the host's navigation entry, InfoFromReact::GetDataFromReact, on a small world with
// every callee present and unwired, so that each callee the entry reaches logs the one line it gives for
// that. Whatever the text, the entry returns, reaches at most two callees, and the shared user values stay
// as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/platform/DeviceInfo.h"
#include "module/bridge/InfoFromReact.h"
#include "module/scenes/SceneController.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/FiitingRoomController.h"

namespace {

// What the unwired controllers log when a call reaches them and finds nothing to act on.
const std::vector<std::string_view> kCalleeLines = {
    "Chat mode has no cameras yet: the companion is not wired.",
    "No companion wired to the lobby controller.",
    "CameraMain is null and no Main Camera exists!",
};

int g_calls = 0;

struct Harness {
    engine::World world;
    InfoFromReact* info = nullptr;

    Harness() {
        engine::Log::AddSink(std::make_shared<engine::CallbackLogSink>([](const engine::LogLine& line) {
            for (std::string_view callee : kCalleeLines) {
                if (line.text == callee) ++g_calls;
            }
        }));
        engine::DeviceInfo::SetSystemMemorySize(16000);

        engine::Scene* main = world.sceneManager().CreateScene("MainScene");
        world.sceneManager().SetActiveScene(main);
        engine::GameObject* gameManager = world.CreateGameObject("GameManager", main);
        gameManager->AddComponent<SceneController>();
        info = gameManager->AddComponent<InfoFromReact>();
        info->CMC = world.CreateGameObject("ControllerTower", main)->AddComponent<ChatModeController>();
        info->DMC = world.CreateGameObject("MainController", main)->AddComponent<DeafultModeController>();
        info->FRC =
            world.CreateGameObject("FittingRoomController", main)->AddComponent<FiitingRoomController>();
        InfoFromReact::user::current_userToken = "token";
        world.Step(1.0 / 60);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static Harness harness;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    // Vary the scene and the flags with the first byte so every branch is reachable.
    const std::uint8_t selector = size > 0 ? bytes[0] : 0;
    ChatModeController::_isChat = (selector & 1) != 0;
    DeafultModeController::_isLobby = (selector & 2) != 0;
    engine::Scene* active = harness.world.sceneManager().GetActiveScene();
    active->setName((selector & 4) ? "FittingRoom_Scene" : "MainScene");

    g_calls = 0;
    harness.info->GetDataFromReact(std::string(text));
    if (g_calls > 2) std::abort();
    if (InfoFromReact::user::current_userToken != "token") std::abort();
    return 0;
}

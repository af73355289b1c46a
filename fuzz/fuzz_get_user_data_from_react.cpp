// Feeds outside text to the host's user-data entry, InfoFromReact::GetUserDataFromReact, with the costume
// service client present (its requests are refused before any I/O). Whatever the text, the entry returns,
// and a text that is not JSON changes none of the shared user values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "module/bridge/InfoFromReact.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"

namespace {

struct Harness {
    engine::World world;
    InfoFromReact* info = nullptr;

    Harness() {
        engine::Log::AddSink(std::make_shared<engine::CallbackLogSink>([](const engine::LogLine&) {}));
        engine::Settings settings = engine::Settings::Current();
        settings.costumeServiceBaseUrl = "fuzz-refused://127.0.0.1";
        engine::Settings::SetCurrent(settings);

        engine::Scene* main = world.sceneManager().CreateScene("MainScene");
        world.sceneManager().SetActiveScene(main);
        engine::GameObject* gameManager = world.CreateGameObject("GameManager", main);
        info = gameManager->AddComponent<InfoFromReact>();
        gameManager->AddComponent<ReceivingCostumeDataFromServer>();
        engine::GameObject* companion = world.CreateGameObject("BEXO_v4(Clone)", main);
        world.CreateGameObject("Background", main)->transform()->SetParent(companion->transform());
        world.Step(1.0 / 60);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static Harness harness;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    InfoFromReact::user::current_userToken = "token";
    InfoFromReact::user::current_APIKey = "key";
    InfoFromReact::user::current_lobby_wallpaper = "wallpaper";

    harness.info->GetUserDataFromReact(std::string(text));
    // The refused requests end in the next frame.
    harness.world.Step(1.0 / 60);

    engine::data::JsonLimits limits;
    limits.maxBytes = InfoFromReact::kMaxMessageBytes;
    if (!engine::data::ParseJson(text, limits).ok() &&
        (InfoFromReact::user::current_userToken != "token" || InfoFromReact::user::current_APIKey != "key" ||
         InfoFromReact::user::current_lobby_wallpaper != "wallpaper"))
        std::abort();
    return 0;
}

// The chat mode's animation command ({"animation":"thinking"}) as the voice service's side may send it:
// any text is logged and ignored or selects an action, without crashing the controller.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/voice/ChatModeController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool quiet = (engine::Log::ClearSinks(), true);
    (void)quiet;
    static engine::World world;
    static ChatModeController* controller =
        world.CreateGameObject("ControllerTower")->AddComponent<ChatModeController>();
    controller->GetAnimationCommand(std::string(reinterpret_cast<const char*>(bytes), size));
    return 0;
}

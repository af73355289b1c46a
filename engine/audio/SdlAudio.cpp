/*
 * Starts SDL's audio subsystem on the first call and remembers the outcome, so a failure is logged
 * once and not tried again.
 */
#include "engine/audio/SdlAudio.h"

#include <SDL2/SDL.h>

#include <mutex>
#include <string>

#include "engine/log/Log.h"

namespace engine {

bool SdlAudio::Acquire() {
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        available = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!available) Log::Warning(std::string("No audio system: ") + SDL_GetError());
    });
    return available;
}

}  // namespace engine

// The player's standard input: each line of the input is pushed as the reader thread pushes it and the
// frames apply them; any line is refused with one logged error or becomes a host call, a key, a touch, a
// mouse action or a wait, and the scripted input then plays without crashing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/player/PlayerTransport.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool quiet = (engine::Log::ClearSinks(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    engine::World world;
    engine::ScriptedInput script;
    std::size_t calls = 0;
    companion::PlayerTransport transport([&](std::string, std::string, std::string) { ++calls; }, script);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        transport.Push(std::string(line), line.size() > companion::PlayerTransport::kMaxLineBytes);
        start = end + 1;
    }
    transport.Close();
    double time = 0;
    for (int frame = 0; frame < 120 && !transport.Finished(time); ++frame) {
        transport.Apply(time);
        world.Step(1.0 / 30.0);
        time += 1.0 / 30.0;
    }
    return 0;
}

// Scene and object-template documents as content bundles carry them: any text parses into a document or
// is refused with an error; a document is built into a world (every engine and module component type is
// linked in), run for a frame and destroyed without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool quiet = (engine::Log::ClearSinks(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    const auto document = engine::SceneDocument::Parse(text, "fuzz.json", error);
    if (!document) {
        if (error.empty()) std::abort();
        return 0;
    }
    engine::World world;
    const auto roots = document->Instantiate(world, nullptr);
    if (roots.size() > document->objectCount()) std::abort();
    world.StepFrames(1);
    return 0;
}

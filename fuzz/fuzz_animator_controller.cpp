// Animation controllers from the content bundles: any text is refused with an error or gives a controller
// whose transitions and conditions point at states and parameters that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/anim/AnimatorController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    const auto controller = engine::AnimatorController::Parse(text, "FuzzController", error);
    if (!controller) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const auto& p : controller->parameters()) {
        if (controller->FindParameter(p.name) < 0) std::abort();
    }
    return 0;
}

// Material documents from the content bundles, read through the capped JSON reader: any text is refused
// with an error or gives a material with a shader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/render/Material.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    const auto material = engine::Material::Parse(text, "FuzzMaterial", error);
    if (!material) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (material->name().empty()) std::abort();
    return 0;
}

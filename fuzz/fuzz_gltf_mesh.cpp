// Mesh documents (glTF 2.0, text or binary) from the content bundles: any bytes are refused with an error
// or give a mesh whose every index names one of its vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/render/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    const auto mesh = engine::Mesh::ParseGltf(data, error);
    if (!mesh) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (size_t s = 0; s < mesh->subMeshCount(); ++s) {
        if (mesh->indices(s).size() % 3 != 0) std::abort();
        for (std::uint32_t i : mesh->indices(s)) {
            if (i >= mesh->vertices().size()) std::abort();
        }
    }
    return 0;
}

#pragma once
// Triangle geometry: one vertex list (position, normal, texture coordinate) and one index list per
// sub-mesh; a renderer draws sub-mesh i with its material slot i. Positions are in the engine's own
// space (left-handed, +Y up, +Z forward), as the content's generator writes them.
//
// Content format (asset kind "mesh"): a glTF 2.0 document (.gltf with embedded buffers, or .glb). Every
// primitive of every mesh of the document becomes one sub-mesh, in document order; POSITION is required,
// NORMAL and TEXCOORD_0 optional; triangles only. `revision` changes whenever the geometry does, so a
// drawing back end knows when to upload it again.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Math.h"

namespace engine {

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};

class Mesh final : public Asset {
public:
    static constexpr std::string_view kAssetType = "mesh";
    // Vertices and indices a document may hold, together (a bound on what outside bytes allocate).
    static constexpr size_t kMaxElements = 4u << 20;

    Mesh() = default;
    explicit Mesh(std::string name) { setName(std::move(name)); }

    std::string_view assetType() const override { return kAssetType; }

    const std::vector<MeshVertex>& vertices() const { return vertices_; }
    size_t subMeshCount() const { return subMeshes_.size(); }
    const std::vector<std::uint32_t>& indices(size_t subMesh) const { return subMeshes_[subMesh]; }
    // Replaces the geometry; every index must name a vertex (false, nothing changed, otherwise).
    bool SetGeometry(std::vector<MeshVertex> vertices, std::vector<std::vector<std::uint32_t>> subMeshes);
    std::uint64_t revision() const { return revision_; }
    Bounds bounds() const { return bounds_; }

    // Reads a glTF 2.0 document (text or binary). Null with `error` set when it does not make a mesh.
    static std::unique_ptr<Mesh> ParseGltf(std::string_view bytes, std::string& error);

private:
    std::vector<MeshVertex> vertices_;
    std::vector<std::vector<std::uint32_t>> subMeshes_;
    std::uint64_t revision_ = 0;
    Bounds bounds_;
};

}  // namespace engine

/*
 * Turns glTF bytes into checked triangle geometry and stores it with its bounds. ParseGltf loads
 * the document with file and image access refused, reads each primitive's attributes through View,
 * and appends them to one shared vertex list with one index list per primitive. View must succeed
 * before ReadFloat or ReadIndex is used, because those two do no bounds checks of their own.
 * SetGeometry is the final step and can also be called directly, so it checks the indices itself.
 */
#include "engine/render/Mesh.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>

namespace engine {

bool Mesh::SetGeometry(std::vector<MeshVertex> vertices, std::vector<std::vector<std::uint32_t>> subMeshes) {
    // Every index is checked before anything is stored, so a refused call leaves the old geometry,
    // bounds and revision untouched. With no vertices, any index at all is refused.
    for (const auto& list : subMeshes) {
        for (std::uint32_t index : list) {
            if (index >= vertices.size()) return false;
        }
    }
    Vector3 lo{0, 0, 0}, hi{0, 0, 0};
    // Starting from the first vertex keeps the origin out of the box: x positions 5 to 8 give
    // 5..8, where starting from zero would give 0..8. An empty mesh gets a zero-sized box at the
    // origin.
    if (!vertices.empty()) lo = hi = vertices.front().position;
    for (const auto& v : vertices) {
        lo = Vector3::Min(lo, v.position);
        hi = Vector3::Max(hi, v.position);
    }
    bounds_ = Bounds::FromMinMax(lo, hi);
    vertices_ = std::move(vertices);
    subMeshes_ = std::move(subMeshes);
    // Counts successful replacements only.
    ++revision_;
    return true;
}

namespace {

// Float or integer components of one accessor element, as floats; false when the accessor does not fit
// its buffer.
struct AccessorView {
    // Points into the model's own buffer, so a view must not outlive the tinygltf::Model it came
    // from.
    const unsigned char* data = nullptr;
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
    int components = 0;
};

// Bytes per component; 0 marks a type that View then refuses.
int ComponentSize(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_INT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

// Follows accessor, buffer view and buffer in turn, checking each index before using it, and fills
// `out` only when the whole range fits.
bool View(const tinygltf::Model& model, int accessorIndex, int wantComponents, AccessorView& out,
          std::string& error) {
    if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= model.accessors.size()) {
        error = "accessor " + std::to_string(accessorIndex) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& a = model.accessors[accessorIndex];
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    const int size = ComponentSize(a.componentType);
    // Sparse accessors keep some elements in separate arrays, which a single pointer and stride
    // cannot describe.
    if (components != wantComponents || size == 0 || a.sparse.isSparse) {
        error = "accessor " + std::to_string(accessorIndex) + " has an unexpected type";
        return false;
    }
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model.bufferViews.size()) {
        error = "accessor " + std::to_string(accessorIndex) + " has no buffer view";
        return false;
    }
    const tinygltf::BufferView& bv = model.bufferViews[a.bufferView];
    if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= model.buffers.size()) {
        error = "buffer view " + std::to_string(a.bufferView) + " has no buffer";
        return false;
    }
    const auto& buffer = model.buffers[bv.buffer].data;
    const size_t element = static_cast<size_t>(components) * static_cast<size_t>(size);
    // A stride of 0 means tightly packed elements, so three floats advance by 12 bytes.
    const size_t stride = bv.byteStride ? bv.byteStride : element;
    // The count is capped before it enters the multiplication below. A stride shorter than one
    // element would make neighbours overlap.
    if (a.count > Mesh::kMaxElements || stride < element) {
        error = "accessor " + std::to_string(accessorIndex) + " is too large";
        return false;
    }
    const size_t begin = bv.byteOffset + a.byteOffset;
    // The last element needs only its own bytes, not a full stride: 10 elements of 12 bytes at
    // stride 32 span 9 * 32 + 12 = 300. A count of 0 is handled apart because count - 1 would
    // wrap.
    const size_t span = a.count == 0 ? 0 : (a.count - 1) * stride + element;
    // `begin` is compared with the buffer size before the subtraction, which would otherwise wrap
    // to a huge value. The final test holds the accessor to its own buffer view, not just to the
    // buffer.
    if (bv.byteOffset > buffer.size() || begin > buffer.size() || span > buffer.size() - begin ||
        a.byteOffset + span > bv.byteLength) {
        error = "accessor " + std::to_string(accessorIndex) + " reaches past its buffer";
        return false;
    }
    out = {buffer.data() + begin, stride, a.count, a.componentType, components};
    return true;
}

// Unsigned integers are scaled to 0..1, so a byte of 51 reads as 0.2 and 255 as 1. Values are
// copied with memcpy because an element need not be aligned for its type.
float ReadFloat(const AccessorView& v, size_t index, int component) {
    const unsigned char* p = v.data + index * v.stride;
    float f = 0;
    switch (v.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            std::memcpy(&f, p + component * 4, 4);
            return f;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return p[component] / 255.0f;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p + component * 2, 2);
            return s / 65535.0f;
        }
        default:
            return 0;
    }
}

std::uint32_t ReadIndex(const AccessorView& v, size_t index) {
    const unsigned char* p = v.data + index * v.stride;
    switch (v.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return p[0];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            return s;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t i;
            std::memcpy(&i, p, 4);
            return i;
        }
        default:
            // The largest 32-bit value stands for an index type that is not supported; ParseGltf's
            // range check refuses it for any vertex count that fits in 32 bits.
            return 0xffffffffu;
    }
}

// Content never names files: a document's buffers are embedded, so every file read is refused.
bool NoFileExists(const std::string&, void*) {
    return false;
}
std::string SameFilePath(const std::string& path, void*) {
    return path;
}
bool NoFileRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    if (err) *err = "external file \"" + path + "\" refused";
    return false;
}
bool NoFileWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}
bool NoImage(tinygltf::Image*, const int, std::string* err, std::string*, int, int, const unsigned char*, int,
             void*) {
    if (err) *err = "images in meshes are not read";
    return false;
}

}  // namespace

std::unique_ptr<Mesh> Mesh::ParseGltf(std::string_view bytes, std::string& error) {
    tinygltf::TinyGLTF loader;
    // Must be installed before loading: tinygltf's default callbacks would open files that a URI
    // in the document names.
    loader.SetFsCallbacks(
        tinygltf::FsCallbacks{NoFileExists, SameFilePath, NoFileRead, NoFileWrite, nullptr});
    loader.SetImageLoader(NoImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    bool ok;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Binary glTF starts with these four bytes; everything else is parsed as JSON text. The size
    // test comes first so that shorter input is never taken for binary.
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "glTF") {
        ok = loader.LoadBinaryFromMemory(&model, &err, &warn, data, static_cast<unsigned int>(bytes.size()),
                                         "");
    } else {
        ok = loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(),
                                        static_cast<unsigned int>(bytes.size()), "");
    }
    if (!ok) {
        error = "glTF document does not load: " + (err.empty() ? std::string("unknown error") : err);
        return nullptr;
    }
    std::vector<MeshVertex> vertices;
    std::vector<std::vector<std::uint32_t>> subMeshes;
    for (const auto& mesh : model.meshes) {
        for (const auto& primitive : mesh.primitives) {
            // -1 is tinygltf's value for a mode that was not set, and glTF's default mode is
            // triangles.
            if (primitive.mode != -1 && primitive.mode != TINYGLTF_MODE_TRIANGLES) {
                error = "mesh \"" + mesh.name + "\": only triangles are drawn";
                return nullptr;
            }
            auto position = primitive.attributes.find("POSITION");
            if (position == primitive.attributes.end()) {
                error = "mesh \"" + mesh.name + "\": a primitive has no POSITION";
                return nullptr;
            }
            AccessorView pos, nrm, uv, idx;
            if (!View(model, position->second, 3, pos, error)) return nullptr;
            if (pos.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
                error = "mesh \"" + mesh.name + "\": positions must be floats";
                return nullptr;
            }
            bool hasNormal = false, hasUv = false;
            if (auto it = primitive.attributes.find("NORMAL"); it != primitive.attributes.end()) {
                if (!View(model, it->second, 3, nrm, error)) return nullptr;
                // A count that differs from the positions drops the normals without failing, and
                // the vertices keep MeshVertex's default. An accessor that View refuses still
                // fails the whole parse. Texture coordinates follow the same rule.
                hasNormal = nrm.count == pos.count;
            }
            if (auto it = primitive.attributes.find("TEXCOORD_0"); it != primitive.attributes.end()) {
                if (!View(model, it->second, 2, uv, error)) return nullptr;
                hasUv = uv.count == pos.count;
            }
            // Limits the total over all primitives, where View limits only a single accessor.
            if (vertices.size() + pos.count > kMaxElements) {
                error = "mesh \"" + mesh.name + "\" is too large";
                return nullptr;
            }
            // Indices in the document count from each primitive's own first vertex. With 24
            // vertices already stored, index 5 becomes 29 in the shared list.
            const auto base = static_cast<std::uint32_t>(vertices.size());
            for (size_t i = 0; i < pos.count; ++i) {
                MeshVertex v;
                v.position = {ReadFloat(pos, i, 0), ReadFloat(pos, i, 1), ReadFloat(pos, i, 2)};
                if (hasNormal) v.normal = {ReadFloat(nrm, i, 0), ReadFloat(nrm, i, 1), ReadFloat(nrm, i, 2)};
                if (hasUv) v.uv = {ReadFloat(uv, i, 0), ReadFloat(uv, i, 1)};
                vertices.push_back(v);
            }
            std::vector<std::uint32_t> list;
            if (primitive.indices >= 0) {
                if (!View(model, primitive.indices, 1, idx, error)) return nullptr;
                list.reserve(idx.count);
                for (size_t i = 0; i < idx.count; ++i) {
                    const std::uint32_t index = ReadIndex(idx, i);
                    // Tested against this primitive's count before `base` is added; a test on the
                    // sum could let an index reach into another primitive's vertices.
                    if (index >= pos.count) {
                        error = "mesh \"" + mesh.name + "\": an index names no vertex";
                        return nullptr;
                    }
                    list.push_back(base + index);
                }
            } else {
                // Without indices the vertices are used in stored order, three to a triangle.
                for (size_t i = 0; i < pos.count; ++i) list.push_back(base + static_cast<std::uint32_t>(i));
            }
            if (list.size() % 3 != 0) {
                error = "mesh \"" + mesh.name + "\": index count is not a multiple of three";
                return nullptr;
            }
            // Sub-meshes follow document order across all meshes. Nodes are not visited, so their
            // transforms are not applied to the positions.
            subMeshes.push_back(std::move(list));
        }
    }
    if (subMeshes.empty()) {
        error = "glTF document holds no mesh";
        return nullptr;
    }
    auto out = std::make_unique<Mesh>();
    // The result needs no check: each index is below its primitive's vertex count plus `base`, and
    // so below the total that SetGeometry tests against.
    out->SetGeometry(std::move(vertices), std::move(subMeshes));
    return out;
}

}  // namespace engine

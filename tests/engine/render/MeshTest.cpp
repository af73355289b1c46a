/*
 * Tests how Mesh takes in triangles, both from glTF text and through SetGeometry. TriangleDocument
 * builds a small valid document whose buffer Base64 embeds in the data URI, so parsing needs no
 * other file. One test reads it as it stands, another applies a single edit per case and expects a
 * null mesh plus an error text, and the last checks that refused geometry changes nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/render/Mesh.h"

namespace engine {
namespace {

// Packs up to three bytes into 24 bits and cuts them into four 6-bit table indices, with '=' for
// the missing bytes. The single byte 1 gives v = 65536, so indices 0 and 16, and the text "AQ==".
std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned v = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

// One triangle (three float positions, three u16 indices) as two primitives of one mesh.
nlohmann::json TriangleDocument() {
    // Nine 4-byte floats, three 2-byte indices and two spare zero bytes: 44 in all, of which the
    // two buffer views cover the first 42.
    std::vector<unsigned char> bytes(36 + 6 + 2);
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::uint16_t i[3] = {0, 1, 2};
    std::memcpy(bytes.data(), p, 36);
    std::memcpy(bytes.data() + 36, i, 6);
    nlohmann::json doc = {
        {"asset", {{"version", "2.0"}}},
        {"buffers",
         {{{"byteLength", bytes.size()}, {"uri", "data:application/octet-stream;base64," + Base64(bytes)}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
          {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 6}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 3},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {1, 1, 0}}},
          {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
        {"meshes",
         {{{"name", "tri"},
           {"primitives",
            {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}, {{"attributes", {{"POSITION", 0}}}}}}}}},
    };
    return doc;
}

TEST(Mesh, ReadsEveryPrimitiveOfAnEmbeddedGltfDocumentAsOneSubMesh) {
    std::string error;
    auto mesh = Mesh::ParseGltf(TriangleDocument().dump(), error);
    ASSERT_TRUE(mesh) << error;
    ASSERT_EQ(mesh->subMeshCount(), 2u);
    EXPECT_EQ(mesh->vertices().size(), 6u);
    EXPECT_EQ(mesh->indices(0), (std::vector<std::uint32_t>{0, 1, 2}));
    // The second primitive has no indices, so its three vertices are numbered in order, shifted by
    // the three vertices of the first.
    EXPECT_EQ(mesh->indices(1), (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_FLOAT_EQ(mesh->bounds().Max().x, 1);
}

TEST(Mesh, RefusesDocumentsThatReachOutsideOrBreakTheirOwnBuffers) {
    struct Case {
        const char* what;
        void (*edit)(nlohmann::json&);
    };
    // Each edit breaks one thing. For example, three positions take 36 bytes, so a byteOffset of
    // 24 makes them end at 60 in a view of 36.
    const Case cases[] = {
        {"a file next to the document", [](nlohmann::json& d) { d["buffers"][0]["uri"] = "/etc/passwd"; }},
        {"an index past the vertices",
         [](nlohmann::json& d) {
             d["accessors"][1]["count"] = 3;
             d["accessors"][0]["count"] = 2;
         }},
        {"no positions",
         [](nlohmann::json& d) { d["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); }},
        {"an accessor past its view", [](nlohmann::json& d) { d["accessors"][0]["byteOffset"] = 24; }},
        {"lines, not triangles", [](nlohmann::json& d) { d["meshes"][0]["primitives"][0]["mode"] = 1; }},
        {"not JSON at all", [](nlohmann::json& d) { d = "{"; }},
        {"no meshes", [](nlohmann::json& d) { d.erase("meshes"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json doc = TriangleDocument();
        c.edit(doc);
        std::string error;
        // The "not JSON" case turns the document into a string. dump() would put quotes round it
        // and make it valid JSON, so its raw text is used.
        const std::string text = doc.is_string() ? doc.get<std::string>() : doc.dump();
        EXPECT_EQ(Mesh::ParseGltf(text, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(Mesh, GeometryWithAnIndexPastItsVerticesIsRefusedAndLeavesTheMeshAsItWas) {
    Mesh mesh("m");
    ASSERT_TRUE(mesh.SetGeometry({{}, {}, {}}, {{0, 1, 2}}));
    const auto revision = mesh.revision();
    // Index 2 needs a third vertex and only two are given.
    EXPECT_FALSE(mesh.SetGeometry({{}, {}}, {{0, 1, 2}}));
    EXPECT_EQ(mesh.revision(), revision);
    EXPECT_EQ(mesh.vertices().size(), 3u);
}

}  // namespace
}  // namespace engine

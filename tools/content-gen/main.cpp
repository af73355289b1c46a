// Builds the generated part of the embedded content from primitives: the glTF meshes of the companion,
// its outfits and the scenes, and the companion's face pictures. Run by the build (cmake/Content.cmake);
// its output folder is staged over content/storage.
//
//   companion-content-gen <output folder>
//
// Geometry is written in the engine's own space (left-handed, +Y up, +Z forward); the companion faces +Z.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265358979f;

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// With this component order X × Y gives Z, for example (1,0,0) × (0,1,0) = (0,0,1). Capsule and
// Box rely on it to build their side directions.
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector of almost no length becomes +Y instead of being divided by zero, so the result has unit
// length for finite input.
V3 Normalize(V3 a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 1e-8f ? a * (1.0f / l) : V3{0, 1, 0};
}

// Vertex i is positions[i], normals[i] and uvs[2i], uvs[2i + 1], so the arrays must grow together;
// Add and Append see to that. Each three indices form a triangle.
struct Part {
    std::vector<V3> positions, normals;
    std::vector<float> uvs;  // u, v pairs
    std::vector<std::uint32_t> indices;

    // Normals may be passed at any length, as they are normalised here. The returned index is what
    // triangles refer to.
    std::uint32_t Add(V3 p, V3 n, float u, float v) {
        positions.push_back(p);
        normals.push_back(Normalize(n));
        uvs.push_back(u);
        uvs.push_back(v);
        return static_cast<std::uint32_t>(positions.size() - 1);
    }
    void Append(const Part& o) {
        // Taken before the insertions: with 100 vertices already present, index 5 of the other
        // part becomes 105.
        const auto base = static_cast<std::uint32_t>(positions.size());
        positions.insert(positions.end(), o.positions.begin(), o.positions.end());
        normals.insert(normals.end(), o.normals.begin(), o.normals.end());
        uvs.insert(uvs.end(), o.uvs.begin(), o.uvs.end());
        for (auto i : o.indices) indices.push_back(base + i);
    }
    // A grid of (rings + 1) × (segments + 1) vertices from f(u, v) → position, normal; two triangles a cell.
    void Grid(int segments, int rings, const std::function<void(float, float, V3&, V3&)>& f) {
        // Lets a grid be added to a part that already has vertices, since its triangles count from
        // here.
        const auto base = static_cast<std::uint32_t>(positions.size());
        for (int r = 0; r <= rings; ++r) {
            // The inclusive bound repeats the first column at u = 1. On a closed shape both
            // columns share their positions, but need separate vertices because their texture
            // coordinates differ.
            for (int s = 0; s <= segments; ++s) {
                const float u = static_cast<float>(s) / segments, v = static_cast<float>(r) / rings;
                V3 p, n;
                f(u, v, p, n);
                Add(p, n, u, v);
            }
        }
        const int row = segments + 1;
        for (int r = 0; r < rings; ++r) {
            for (int s = 0; s < segments; ++s) {
                // a and b are neighbours in one row, c and d the vertices above them in v. With 2
                // segments a row has 3 vertices, so from base 0 the cell r = 1, s = 0 has a = 3, b
                // = 4, c = 6, d = 7 and yields 3, 6, 4 and 4, 6, 7.
                const std::uint32_t a = base + r * row + s, b = a + 1, c = a + row, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
    }
};

// Maps the grid to longitude and latitude. The first and last rows collapse to the poles, where
// one triangle of each cell has no area. The radii must not be zero, because the normal divides by
// them.
Part Ellipsoid(V3 c, V3 r, int segments = 32, int rings = 20) {
    Part p;
    p.Grid(segments, rings, [&](float u, float v, V3& pos, V3& n) {
        const float phi = u * 2 * kPi, theta = v * kPi;  // v = 0 at the bottom
        // u = 0 points along +Z. At u = 0.25, v = 0.5 both angles are 90 degrees and the unit
        // vector is +X.
        const V3 unit{std::sin(theta) * std::sin(phi), -std::cos(theta), std::sin(theta) * std::cos(phi)};
        pos = c + V3{unit.x * r.x, unit.y * r.y, unit.z * r.z};
        // On a stretched sphere the normal is not the direction from the centre; dividing by the
        // radii once more gives the vector perpendicular to the surface. Add brings it to unit
        // length.
        n = {unit.x / r.x, unit.y / r.y, unit.z / r.z};
    });
    return p;
}

// Round-ended tube between two points.
Part Capsule(V3 a, V3 b, float radius, int segments = 20) {
    // If a and b coincide this falls back to +Y, and the result is a sphere around that point.
    const V3 axis = Normalize(b - a);
    // The helper direction must not be parallel to the tube, or the cross product vanishes. A
    // vertical leg has axis (0,-1,0), so X is used and side becomes (0,0,1).
    const V3 side = Normalize(std::fabs(axis.y) < 0.9f ? Cross(axis, {0, 1, 0}) : Cross(axis, {1, 0, 0}));
    const V3 up = Cross(side, axis);
    const float length = std::sqrt(Dot(b - a, b - a));
    const int rings = 16;
    Part p;
    p.Grid(segments, rings, [&](float u, float v, V3& pos, V3& n) {
        const float phi = u * 2 * kPi;
        // v: first half is the cap at a and the tube, second half the tube and the cap at b.
        const float theta = v * kPi;  // 0 at a's pole, pi at b's pole
        const float along = -std::cos(theta);
        const V3 ring = side * std::cos(phi) + up * std::sin(phi);
        // The shape is a sphere cut at its equator and pulled apart. With 16 rings, row 7 (v =
        // 0.4375) still belongs to a and row 8 (v = 0.5) to b, so the cells between those two rows
        // stretch into the tube.
        const V3 centre = v < 0.5f ? a : b;
        n = ring * std::sin(theta) + axis * along;
        pos = centre + n * radius;
        (void)length;
    });
    return p;
}

// height is centred on c. A negative topRadius means the same radius as the bottom, and 0 makes a
// cone.
Part Cylinder(V3 c, float radius, float height, int segments = 32, float topRadius = -1) {
    if (topRadius < 0) topRadius = radius;
    Part p;
    const float h = height * 0.5f;
    p.Grid(segments, 1, [&](float u, float v, V3& pos, V3& n) {
        const float phi = u * 2 * kPi, r = radius + (topRadius - radius) * v;
        pos = c + V3{std::sin(phi) * r, -h + v * height, std::cos(phi) * r};
        // The y part tilts the normal with the slope. For radius 0.5, top radius 0 and height 1 it
        // is 0.5, which is perpendicular to a side that moves in by 0.5 while rising by 1.
        n = {std::sin(phi), (radius - topRadius) / height, std::cos(phi)};
    });
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap ? h : -h, r = cap ? topRadius : radius;
        // The tip of a cone has no cap.
        if (r <= 0) continue;
        const V3 n{0, cap ? 1.0f : -1.0f, 0};
        // Caps get vertices of their own rather than sharing the side's, because their normals
        // point straight up or down and the edge should look sharp.
        const std::uint32_t centre = p.Add(c + V3{0, y, 0}, n, 0.5f, 0.5f);
        // One point more than there are segments, with the last on top of the first, so the
        // triangles below need no wrap-around.
        for (int s = 0; s <= segments; ++s) {
            const float phi = static_cast<float>(s) / segments * 2 * kPi;
            p.Add(c + V3{std::sin(phi) * r, y, std::cos(phi) * r}, n, 0.5f + 0.5f * std::sin(phi),
                  0.5f + 0.5f * std::cos(phi));
        }
        for (int s = 0; s < segments; ++s) {
            // The rim points follow directly after the centre, so rim point s has index centre + 1
            // + s.
            const std::uint32_t a = centre + 1 + s, b = a + 1;
            if (cap) {
                p.indices.insert(p.indices.end(), {centre, a, b});
            } else {
                p.indices.insert(p.indices.end(), {centre, b, a});
            }
        }
    }
    return p;
}

// Builds six separate faces of four vertices, 24 in total, so that each face keeps a flat normal
// and its own full texture square.
Part Box(V3 c, V3 size) {
    Part p;
    const V3 h = size * 0.5f;
    const V3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const V3& n : normals) {
        // A direction lying in the face: X for the top and bottom, Y for the others. Using Y for
        // the top as well would make the cross product below zero.
        const V3 a = std::fabs(n.y) > 0.5f ? V3{1, 0, 0} : V3{0, 1, 0};
        const V3 b = Cross(n, a);
        const auto base = static_cast<std::uint32_t>(p.positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : corners) {
            // For the +X face a is +Y and b is +Z, so corner (-1,-1) gives d = (1,-1,-1). Scaled
            // by the half size of a unit box, that is (0.5,-0.5,-0.5).
            const V3 d = n + a * k[0] + b * k[1];
            p.Add(c + V3{d.x * h.x, d.y * h.y, d.z * h.z}, n, (k[0] + 1) / 2, (k[1] + 1) / 2);
        }
        p.indices.insert(p.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return p;
}

// A flat rectangle facing +Z (or the given normal's way along Z), texture v = 1 at the top.
Part Quad(V3 c, float width, float height, bool facingBack = false) {
    Part p;
    // Multiplies x as well as the normal, so a quad facing back is turned around rather than
    // mirrored, and its picture still reads the right way from its front.
    const float s = facingBack ? -1.0f : 1.0f;
    const V3 n{0, 0, s};
    p.Add(c + V3{-width / 2 * s, -height / 2, 0}, n, 1, 0);
    p.Add(c + V3{width / 2 * s, -height / 2, 0}, n, 0, 0);
    p.Add(c + V3{width / 2 * s, height / 2, 0}, n, 0, 1);
    p.Add(c + V3{-width / 2 * s, height / 2, 0}, n, 1, 1);
    p.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

// glTF -------------------------------------------------------------------------------------------------

std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, with zeros for those past the end; the lines below
        // cut them into four 6-bit values and write '=' for the absent bytes. The single byte 77
        // gives 19, 16 and two pads: "TQ==".
        const unsigned v = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

// One mesh, one primitive per part (a renderer draws part i with material slot i).
std::string Gltf(const std::string& name, const std::vector<Part>& parts) {
    std::vector<unsigned char> buffer;
    nlohmann::json views = nlohmann::json::array(), accessors = nlohmann::json::array(),
                   primitives = nlohmann::json::array();
    // Appends one array to the shared buffer and returns the index of its view. The offset is
    // first padded to a multiple of 4, because glTF requires data to be aligned to its component
    // size, here 4-byte floats and integers.
    auto push = [&](const void* data, size_t bytes, int target) {
        while (buffer.size() % 4) buffer.push_back(0);
        const size_t offset = buffer.size();
        buffer.insert(buffer.end(), static_cast<const unsigned char*>(data),
                      static_cast<const unsigned char*>(data) + bytes);
        views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
        return views.size() - 1;
    };
    for (const Part& part : parts) {
        std::vector<float> pos, nrm;
        // Starts inverted so that the first vertex replaces both bounds. glTF requires the minimum
        // and maximum on the position accessor.
        V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (size_t i = 0; i < part.positions.size(); ++i) {
            const V3 p = part.positions[i], n = part.normals[i];
            pos.insert(pos.end(), {p.x, p.y, p.z});
            nrm.insert(nrm.end(), {n.x, n.y, n.z});
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const size_t count = part.positions.size();
        // Sizes are given in bytes, hence the factor 4 per float. Target 34962 marks vertex data;
        // the index array below uses 34963.
        const auto pv = push(pos.data(), pos.size() * 4, 34962);
        accessors.push_back({{"bufferView", pv},
                             {"componentType", 5126},
                             {"count", count},
                             {"type", "VEC3"},
                             {"min", {lo.x, lo.y, lo.z}},
                             {"max", {hi.x, hi.y, hi.z}}});
        const auto nv = push(nrm.data(), nrm.size() * 4, 34962);
        accessors.push_back(
            {{"bufferView", nv}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
        const auto uv = push(part.uvs.data(), part.uvs.size() * 4, 34962);
        accessors.push_back(
            {{"bufferView", uv}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}});
        const auto iv = push(part.indices.data(), part.indices.size() * 4, 34963);
        // Component type 5125 is a 32-bit unsigned integer, matching the type of Part::indices, as
        // 5126 matches float above.
        accessors.push_back({{"bufferView", iv},
                             {"componentType", 5125},
                             {"count", part.indices.size()},
                             {"type", "SCALAR"}});
        // A part adds exactly four accessors, in the order position, normal, texture coordinate,
        // index. After the second part there are 8, so its first one is 4.
        const size_t first = accessors.size() - 4;
        primitives.push_back(
            {{"attributes", {{"POSITION", first}, {"NORMAL", first + 1}, {"TEXCOORD_0", first + 2}}},
             {"indices", first + 3},
             {"mode", 4}});
    }
    // One scene with one node that refers to the one mesh. The buffer goes in as a data URI, so
    // the .gltf file needs no second file beside it.
    nlohmann::json doc = {
        {"asset", {{"version", "2.0"}, {"generator", "companion-content-gen"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"name", name}, {"mesh", 0}}}},
        {"meshes", {{{"name", name}, {"primitives", primitives}}}},
        {"buffers",
         {{{"byteLength", buffer.size()},
           {"uri", "data:application/octet-stream;base64," + Base64(buffer)}}}},
        {"bufferViews", views},
        {"accessors", accessors},
    };
    // The json type keeps object keys sorted, so equal geometry gives equal text and WriteText can
    // recognise an unchanged mesh.
    return doc.dump();
}

// Compares before writing so that an unchanged file keeps its modification time. Binary mode on
// both sides makes the comparison exact and lets PNG bytes pass through unaltered. Failure to
// create the folder throws; a file that cannot be opened for writing returns false.
bool WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (current == text) return true;  // unchanged: the staging copies nothing
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Faces -----------------------------------------------------------------------------------------------

// A 256 × 256 emission picture: black where the face screen stays dark, white where it glows.
struct Canvas {
    static constexpr int kSize = 256;
    // One brightness from 0 to 1 per pixel, stored row by row from the top: pixel (x, y) is at y *
    // kSize + x.
    std::vector<float> v = std::vector<float>(kSize * kSize, 0.0f);

    // Coverage of a shape given by its signed distance (pixels, negative inside), anti-aliased.
    void Shape(const std::function<float(float, float)>& distance) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Samples the middle of the pixel rather than its corner.
                const float d = distance(x + 0.5f, y + 0.5f);
                // Turns distance into an edge one pixel wide: -0.5 or less gives full brightness,
                // exactly on the outline 0.5, and +0.5 or more nothing.
                const float c = std::clamp(0.5f - d, 0.0f, 1.0f);
                // Keeping the brighter value joins overlapping shapes without adding them up, so
                // drawing order does not matter. It also means that a shape cannot erase what is
                // already there.
                v[y * kSize + x] = std::max(v[y * kSize + x], c);
            }
        }
    }
    void Ellipse(float cx, float cy, float rx, float ry) {
        Shape([=](float x, float y) {
            const float dx = (x - cx) / rx, dy = (y - cy) / ry;
            // Exact for a circle and an approximation otherwise. The sign is right everywhere,
            // which matters most because only the pixels next to the outline are blended.
            return (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(rx, ry);
        });
    }
    // A thick line segment.
    void Line(float x0, float y0, float x1, float y1, float width) {
        Shape([=](float x, float y) {
            const float dx = x1 - x0, dy = y1 - y0;
            // Position of the nearest point along the segment, clamped to its ends, which makes
            // the ends round. The two end points must differ, or the divisor is zero.
            const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            const float px = x0 + t * dx - x, py = y0 + t * dy - y;
            return std::sqrt(px * px + py * py) - width / 2;
        });
    }
    // An arc of a circle (angles in degrees, 0 = right, 90 = down in picture rows).
    void Arc(float cx, float cy, float r, float from, float to, float width) {
        // Approximates the curve by 24 short lines; from 200 to 340 degrees each covers about 5.8.
        // Their round ends overlap, which hides the joints.
        const int steps = 24;
        for (int i = 0; i < steps; ++i) {
            const float a0 = (from + (to - from) * i / steps) * kPi / 180,
                        a1 = (from + (to - from) * (i + 1) / steps) * kPi / 180;
            Line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1),
                 width);
        }
    }
    bool Write(const fs::path& path) const {
        std::vector<unsigned char> rgba(kSize * kSize * 4);
        for (int i = 0; i < kSize * kSize; ++i) {
            // Rounds to the nearest level, so 0.5 becomes 128. The value goes to red, green and
            // blue alike, with alpha fully opaque.
            const auto c = static_cast<unsigned char>(std::lround(std::clamp(v[i], 0.0f, 1.0f) * 255));
            rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = c;
            rgba[i * 4 + 3] = 255;
        }
        int length = 0;
        // The second argument is the byte length of a row, 256 * 4. The result is allocated by stb
        // and stays ours until the STBIW_FREE below, by which time WriteText has had its own copy.
        unsigned char* png = stbi_write_png_to_mem(rgba.data(), kSize * 4, kSize, kSize, 4, &length);
        if (!png) return false;
        const bool ok =
            WriteText(path, std::string(reinterpret_cast<char*>(png), static_cast<size_t>(length)));
        STBIW_FREE(png);
        return ok;
    }
};

// Eyes sit at rows ~100, the mouth at ~175 (rows top-down).
void OpenEyes(Canvas& c, float ry = 30) {
    // Columns 80 and 176 lie 48 to either side of the middle column 128. A smaller ry narrows the
    // eyes vertically.
    c.Ellipse(80, 105, 20, ry);
    c.Ellipse(176, 105, 20, ry);
}
// With 90 pointing down, the range 200 to 340 passes through 270, the top of the circle, so the
// eyes are arches curved upwards.
void HappyEyes(Canvas& c) {
    c.Arc(80, 115, 24, 200, 340, 12);
    c.Arc(176, 115, 24, 200, 340, 12);
}
// The range 20 to 160 passes through 90, the bottom of the circle, so the lids sag downwards.
void ClosedEyes(Canvas& c) {
    c.Arc(80, 95, 24, 20, 160, 10);
    c.Arc(176, 95, 24, 20, 160, 10);
}
// The lower part of a circle around row 150. A larger r makes the mouth both wider and lower: its
// lowest point is at row 176 for r = 26 and row 188 for r = 38.
void Smile(Canvas& c, float r = 34) {
    c.Arc(128, 150, r, 30, 150, 11);
}

struct Face {
    const char* name;
    std::function<void(Canvas&)> draw;
};

// The list is built on the first call and then reused. The names become the picture file names in
// main, so renaming an entry renames the file.
const std::vector<Face>& Faces() {
    static const std::vector<Face> faces = {
        {"Face_Idle",
         [](Canvas& c) {
             OpenEyes(c);
             Smile(c, 26);
         }},
        {"Face_Idle_0",
         [](Canvas& c) {
             OpenEyes(c);
             Smile(c, 26);
         }},
        {"Face_Idle_1",
         [](Canvas& c) {
             ClosedEyes(c);
             Smile(c, 26);
         }},  // a blink
        {"Face_Poke_0",
         [](Canvas& c) {
             // The two strokes on the left meet at (98, 108) and those on the right at (158, 108),
             // which draws the eyes as > and <.
             c.Line(62, 90, 98, 108, 11);
             c.Line(62, 126, 98, 108, 11);
             c.Line(194, 90, 158, 108, 11);
             c.Line(194, 126, 158, 108, 11);
             c.Ellipse(128, 180, 16, 18);
         }},
        {"Face_Poke_1",
         [](Canvas& c) {
             OpenEyes(c, 22);
             c.Ellipse(128, 180, 12, 12);
         }},
        {"Face_Angry_0",
         [](Canvas& c) {
             c.Ellipse(80, 112, 18, 20);
             c.Ellipse(176, 112, 18, 20);
             // The brows fall from row 72 at the outer ends to row 92 near the middle, which gives
             // the frown.
             c.Line(52, 72, 108, 92, 11);
             c.Line(204, 72, 148, 92, 11);
             // Passes through 270 degrees, so the mouth curves upwards in the middle, with its top
             // at row 205 - 30 = 175.
             c.Arc(128, 205, 30, 215, 325, 11);
         }},
        {"Face_Angry_1",
         [](Canvas& c) {
             c.Ellipse(80, 114, 18, 16);
             c.Ellipse(176, 114, 18, 16);
             c.Line(52, 76, 108, 96, 11);
             c.Line(204, 76, 148, 96, 11);
             c.Line(100, 182, 156, 182, 11);
         }},
        {"Face_Happy_0",
         [](Canvas& c) {
             HappyEyes(c);
             Smile(c, 38);
         }},
        {"Face_Happy_1",
         [](Canvas& c) {
             HappyEyes(c);
             c.Ellipse(128, 175, 30, 22);
         }},
        {"Face_Thinking_0",
         [](Canvas& c) {
             // The eye on the right sits 8 rows higher than the other, under a single slanted
             // brow, for a lopsided look.
             c.Ellipse(80, 100, 18, 26);
             c.Ellipse(176, 92, 18, 26);
             c.Line(150, 60, 200, 52, 9);
             c.Line(104, 180, 150, 172, 10);
         }},
        {"Face_Finding_0",
         [](Canvas& c) {
             // Both eyes are moved 20 columns to the left of their usual 80 and 176, so the face
             // glances sideways.
             c.Ellipse(60, 105, 18, 26);
             c.Ellipse(156, 105, 18, 26);
             c.Ellipse(128, 180, 10, 8);
         }},
        {"Face_Talking_0",
         [](Canvas& c) {
             OpenEyes(c);
             // The open mouth; Face_Talking_1 keeps the eyes and reduces the vertical radius from
             // 18 to 7.
             c.Ellipse(128, 175, 26, 18);
         }},
        {"Face_Talking_1",
         [](Canvas& c) {
             OpenEyes(c);
             c.Ellipse(128, 175, 22, 7);
         }},
        {"Face_Phone_0",
         [](Canvas& c) {
             OpenEyes(c, 26);
             Smile(c, 20);
             c.Ellipse(206, 150, 10, 10);
         }},
    };
    return faces;
}

// The companion ----------------------------------------------------------------------------------------

// Head centre and radii in HeadBone space (the head bone sits 1.8 above the feet).
const V3 kHeadCentre{0, 0.31f, 0};
// FacePatch follows the same centre and radii as the head mesh, so changing them here moves both
// and keeps the screen on the surface.
const V3 kHeadRadii{0.37f, 0.34f, 0.33f};

// The face screen: a patch of the head's front, a hair above its surface, laid out so that the picture
// reads as drawn to a viewer in front of the companion (u = 0 on the viewer's left, +X).
Part FacePatch() {
    Part p;
    // The bounds must stay inside the head's outline. At the lower corners dx is about 0.65 and dy
    // is -0.5, which leaves dz at about 0.57.
    const float x0 = -0.24f, x1 = 0.24f, y0 = 0.14f, y1 = 0.43f;
    p.Grid(24, 16, [&](float u, float v, V3& pos, V3& n) {
        const float x = x1 + (x0 - x1) * u;  // u = 0 at +X: the viewer's left, facing the companion
        const float y = y0 + (y1 - y0) * v;
        const float dx = x / kHeadRadii.x, dy = (y - kHeadCentre.y) / kHeadRadii.y;
        // Solves the ellipsoid equation for the front surface at this x and y. The max keeps the
        // root defined if the bounds are ever widened past the outline.
        const float dz = std::sqrt(std::max(0.0f, 1 - dx * dx - dy * dy));
        const V3 onHead{x, y, kHeadCentre.z + dz * kHeadRadii.z};
        n = {dx / kHeadRadii.x, dy / kHeadRadii.y, dz / kHeadRadii.z};
        // Lifted 0.012 along the unit normal, so that the screen does not coincide with the head's
        // surface and flicker through it.
        pos = onHead + Normalize(n) * 0.012f;
    });
    return p;
}

// key serves as both the mesh name and the file name. The order of parts decides the material
// slot, so inserting or swapping parts changes which material they get.
struct MeshOut {
    std::string key;
    std::vector<Part> parts;
};

std::vector<MeshOut> Meshes() {
    std::vector<MeshOut> out;
    // Body: slots in the order of the BodyMesh renderer's materials.
    {
        Part leftLeg = Capsule({-0.2f, 0.55f, 0}, {-0.2f, 0.16f, 0}, 0.13f);
        // The foot is appended to the leg instead of being a part of its own, so both share one
        // slot. Its centre height equals its vertical radius, 0.08, which puts the sole at y = 0.
        leftLeg.Append(Ellipsoid({-0.2f, 0.08f, 0.06f}, {0.15f, 0.08f, 0.2f}));
        Part rightLeg = Capsule({0.2f, 0.55f, 0}, {0.2f, 0.16f, 0}, 0.13f);
        rightLeg.Append(Ellipsoid({0.2f, 0.08f, 0.06f}, {0.15f, 0.08f, 0.2f}));
        Part upper = Ellipsoid({0, 1.42f, 0}, {0.33f, 0.27f, 0.29f});
        // Spans y 1.67 to 1.81: it starts inside the upper body, which ends at 1.69, and reaches
        // past the head bone at 1.8, so no gap shows.
        upper.Append(Cylinder({0, 1.74f, 0}, 0.13f, 0.14f, 24));  // the neck
        out.push_back({"BEXO_Body",
                       {Ellipsoid({0, 0.96f, 0}, {0.38f, 0.45f, 0.34f}),         // body
                        upper,                                                   // upper body, neck
                        Ellipsoid({0, 1.05f, 0.3f}, {0.1f, 0.1f, 0.06f}),        // centre point
                        Capsule({-0.34f, 1.44f, 0}, {-0.8f, 1.04f, 0}, 0.085f),  // left arm
                        Capsule({0.34f, 1.44f, 0}, {0.8f, 1.04f, 0}, 0.085f),    // right arm
                        leftLeg,                                                 // left leg
                        rightLeg,                                                // right leg
                        Ellipsoid({-0.86f, 1.0f, 0}, {0.11f, 0.11f, 0.1f}),      // left hand
                        Ellipsoid({0.86f, 1.0f, 0}, {0.11f, 0.11f, 0.1f})}});    // right hand
    }
    {
        Part outer = Ellipsoid({-0.28f, 0.57f, -0.02f}, {0.09f, 0.17f, 0.06f});
        outer.Append(Ellipsoid({0.28f, 0.57f, -0.02f}, {0.09f, 0.17f, 0.06f}));
        // The inner shape reaches z = 0.06 while the outer one ends at 0.04, so it shows on the
        // front. Both sides are merged, giving one slot for the outer pair and one for the inner.
        Part inner = Ellipsoid({-0.28f, 0.57f, 0.03f}, {0.05f, 0.11f, 0.03f});
        inner.Append(Ellipsoid({0.28f, 0.57f, 0.03f}, {0.05f, 0.11f, 0.03f}));
        out.push_back({"BEXO_Head", {Ellipsoid(kHeadCentre, kHeadRadii, 40, 24), outer, inner}});
    }
    out.push_back({"BEXO_Face", {FacePatch()}});
    // Unit primitives (one unit across), scaled by the outfit templates' objects.
    out.push_back({"Prim_Sphere", {Ellipsoid({0, 0, 0}, {0.5f, 0.5f, 0.5f})}});
    out.push_back({"Prim_Cube", {Box({0, 0, 0}, {1, 1, 1})}});
    out.push_back({"Prim_Cylinder", {Cylinder({0, 0, 0}, 0.5f, 1)}});
    out.push_back({"Prim_Cone", {Cylinder({0, 0, 0}, 0.5f, 1, 32, 0)}});
    // Island: a grassy disc with a sandy rim, a tree, a ledge.
    {
        // The grass is 1 high and centred at 0, so its top is at y = 0.5. The rim's top is at -0.3
        // + 0.3 = 0 and it extends 1.5 further out, which forms a lower ring around the grass.
        out.push_back(
            {"Island_Ground", {Cylinder({0, 0, 0}, 14, 1, 64), Cylinder({0, -0.3f, 0}, 15.5f, 0.6f, 64)}});
        Part trunk = Cylinder({0, 0.4f, 0}, 0.18f, 1.4f, 16);
        // The crown is two overlapping cones, from 0.8 to 2.4 and from 1.75 to 3.05. The trunk
        // ends at 1.1, inside the lower one.
        Part crown = Cylinder({0, 1.6f, 0}, 1.0f, 1.6f, 24, 0.0f);
        crown.Append(Cylinder({0, 2.4f, 0}, 0.75f, 1.3f, 24, 0.0f));
        out.push_back({"Island_Tree", {crown, trunk}});
        out.push_back({"Island_Ledge", {Box({0, 0.25f, 0}, {2.5f, 0.5f, 4})}});
    }
    // Lobby background: a picture plane behind the companion, facing the lobby camera.
    out.push_back({"Lobby_Background", {Quad({0, 1.0f, 0}, 10, 17.8f)}});
    // Fitting room: the backdrop and a round stage under the companion.
    out.push_back({"FittingRoom_Backdrop", {Quad({0, 0, 0}, 12, 20)}});
    // Two stacked discs with the upper surface at y = 0, so the origin is where the companion
    // stands. The wider one continues from -0.1 down to -0.2.
    out.push_back({"FittingRoom_Stage",
                   {Cylinder({0, -0.05f, 0}, 1.3f, 0.1f, 48), Cylinder({0, -0.15f, 0}, 1.45f, 0.1f, 48)}});
    return out;
}

}  // namespace

// Returns 2 for wrong usage, 1 at the first file that cannot be written and 0 on success. Files
// written before a failure stay in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: companion-content-gen <output folder>\n";
        return 2;
    }
    // The folders below the output folder are fixed here; WriteText creates those that do not
    // exist yet.
    const fs::path root = fs::path(argv[1]) / "public/remote_resources/Android";
    for (const MeshOut& m : Meshes()) {
        if (!WriteText(root / "meshes" / (m.key + ".gltf"), Gltf(m.key, m.parts))) {
            std::cerr << "companion-content-gen: cannot write " << m.key << "\n";
            return 1;
        }
    }
    for (const Face& face : Faces()) {
        // A new canvas for each face, since shapes can only add light and the previous face would
        // show through.
        Canvas canvas;
        face.draw(canvas);
        if (!canvas.Write(root / "textures/face" / (std::string(face.name) + ".png"))) {
            std::cerr << "companion-content-gen: cannot write " << face.name << "\n";
            return 1;
        }
    }
    return 0;
}

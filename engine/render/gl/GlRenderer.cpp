/*
 * Draws a world with OpenGL ES 3 into an offscreen framebuffer, then reads it back or scales it
 * onto a window. Render and Present both run Impl::Frame, which sizes the target, drops GPU copies
 * of dead resources, gathers the enabled components once, draws the cameras in depth order and
 * lays the UI over the result. Meshes and textures are uploaded on first use and again when their
 * revision changes. UI quads and particles go through the shared `flat` vertex list, which
 * DrawFlat sends and empties. The drawing methods need their context to be current.
 */
#include "engine/render/gl/GlRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/render/detail/SceneOrder.h"
#include "engine/render/gl/EglContext.h"
#include "engine/render/gl/FontAtlas.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::gl {

namespace {

// The mesh vertex shader writes this 8 out in its array sizes and its loop, so the two must change
// together.
constexpr int kMaxLights = 8;
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kTransparentQueue = 2500;  // queues above it blend, drawn back to front
// The light a lit surface gets with no lamp at all: white without emission then shows exactly this
// colour.
const Vector3 kAmbient{0.34f, 0.34f, 0.38f};
const Color kSkyColour{0.62f, 0.78f, 0.93f, 1};

// Lighting is computed per vertex (the meshes are finely divided and the software rasterizer pays for
// every pixel's work), the textures and emission per pixel.
const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
uniform float uSmoothness;
uniform int uLightCount;
uniform vec4 uLightPosition[8];
uniform vec3 uLightColor[8];
uniform float uLightRange[8];
out vec3 vLight;
out vec3 vSpecular;
out vec2 vUv;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vec3 toCamera = normalize(uCameraPosition - world.xyz);
    vec3 n = normalize(uNormalMatrix * aNormal);
    if (dot(n, toCamera) < 0.0) n = -n;  // two-sided
    vec3 light = uAmbient;
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (i >= uLightCount) break;
        vec3 l;
        float attenuation = 1.0;
        if (uLightPosition[i].w == 0.0) {
            l = -uLightPosition[i].xyz;
        } else {
            vec3 d = uLightPosition[i].xyz - world.xyz;
            float distance = length(d);
            l = d / max(distance, 1e-4);
            attenuation = clamp(1.0 - distance / max(uLightRange[i], 1e-3), 0.0, 1.0);
            attenuation *= attenuation;
        }
        float nl = max(dot(n, l), 0.0);
        light += uLightColor[i] * nl * attenuation;
        vec3 h = normalize(l + toCamera);
        specular += uLightColor[i] * attenuation * pow(max(dot(n, h), 0.0), 8.0 + 56.0 * uSmoothness) *
                    (0.05 + 0.4 * uSmoothness) * step(0.0, nl);
    }
    vLight = light;
    vSpecular = specular;
    vUv = aUv;
    gl_Position = uViewProjection * world;
}
)";

// Compiled once per shading mode and texture use (see MeshVariant): the software rasterizer runs both
// sides of a branch and a texture read with them, so what a material does not use is left out of its shader.
const char* kMeshFragment = R"(
precision mediump float;
in vec3 vLight;
in vec3 vSpecular;
in vec2 vUv;
uniform vec4 uBaseColor;
uniform sampler2D uBaseMap;
uniform vec3 uEmission;
uniform sampler2D uEmissionMap;
uniform vec4 uGradientTop;
uniform vec4 uGradientBottom;
out vec4 oColor;
void main() {
#if SHADING == 2
    oColor = mix(uGradientBottom, uGradientTop, clamp(vUv.y, 0.0, 1.0));
#else
#if BASE_MAP
    vec4 base = uBaseColor * texture(uBaseMap, vUv);
#else
    vec4 base = uBaseColor;
#endif
#if SHADING == 1
    oColor = vec4(min(base.rgb, vec3(1.0)), base.a);
#else
#if EMISSION_MAP
    vec3 emission = uEmission * texture(uEmissionMap, vUv).rgb;
#else
    vec3 emission = uEmission;
#endif
    vec3 colour = base.rgb * vLight + vSpecular + emission;
    oColor = vec4(min(colour, vec3(1.0)), base.a);
#endif
#endif
}
)";

// Shading 0 lit, 1 unlit, 2 vertical gradient from uGradientBottom to uGradientTop; with or without a base
// and an emission picture.
constexpr int kMeshVariants = 3 * 2 * 2;
// Packs the choices into an index from 0 to 11: unlit with a base picture is 1 * 4 + 2 = 6, lit
// with both pictures is 3.
int MeshVariant(int shading, bool baseMap, bool emissionMap) {
    return shading * 4 + (baseMap ? 2 : 0) + (emissionMap ? 1 : 0);
}
// Unpacks what MeshVariant packed: 6 gives SHADING 1, BASE_MAP 1, EMISSION_MAP 0. The version line
// must open the shader, so kMeshFragment has none; its leading line break ends the last define.
std::string MeshFragmentSource(int variant) {
    return "#version 300 es\n#define SHADING " + std::to_string(variant / 4) + "\n#define BASE_MAP " +
           std::to_string((variant / 2) % 2) + "\n#define EMISSION_MAP " + std::to_string(variant % 2) +
           kMeshFragment;
}

// Screen-space quads (UI) and billboards: position already in clip space or pixels, one colour and texture.
const char* kFlatVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProjection * vec4(aPosition, 1.0);
}
)";

// In mode 2 the centre of the quad, uv (0.5, 0.5), has d = 0 and full alpha; at the middle of an
// edge d is 1 and alpha 0, so the corners are invisible.
const char* kFlatFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMode;  // 0 picture, 1 coverage in red (text), 2 soft round dot (particles)
out vec4 oColor;
void main() {
    if (uMode == 1) {
        oColor = vec4(vColor.rgb, vColor.a * texture(uTexture, vUv).r);
    } else if (uMode == 2) {
        float d = length(vUv * 2.0 - 1.0);
        oColor = vec4(vColor.rgb, vColor.a * clamp(1.0 - d, 0.0, 1.0));
    } else {
        oColor = vColor * texture(uTexture, vUv);
    }
}
)";

// Nine packed floats, 36 bytes, with position at 0, uv at 12 and colour at 20. Init's attribute
// pointers describe this layout, so a new or moved field needs a change there.
struct FlatVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
};

// Returns 0 on failure, which GL does not use as a shader name. The log is read before the shader
// is deleted.
GLuint Compile(GLenum kind, const char* source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint Link(const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders are no longer needed once linking was tried; GL keeps an attached one until its
    // program is deleted. This also covers the path where the link fails.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("program does not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Camera space (x right, y up, z forward) to GL eye space (z backward).
Matrix4x4 ViewMatrix(const Transform& t) {
    // The unit scale keeps a scaled camera object or parent from stretching the picture.
    const Matrix4x4 cameraToWorld = Matrix4x4::TRS(t.position(), t.rotation(), Vector3::One());
    // The flip comes after the inverse, so it acts in camera space: a point 5 units ahead goes
    // from z = 5 to z = -5.
    return Matrix4x4::Scale({1, 1, -1}) * cameraToWorld.Inverse();
}

// One of three signs is enough: the queue, the surface property or the render type tag. The queue
// test is strict, so 2500 itself still counts as opaque.
bool IsTransparent(const Material& m) {
    if (m.renderQueue() > kTransparentQueue) return true;
    if (m.HasProperty("_Surface") && (m.GetFloat("_Surface") >= 0.5f || m.GetInt("_Surface") == 1))
        return true;
    return m.GetTag("RenderType") == "Transparent";
}

// Mixes the bits of x and keeps the low 24, which a float holds exactly. Dividing by 2^24 gives a
// value from 0 up to but not including 1, the same for the same x.
float Hash01(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return static_cast<float>(x & 0xFFFFFF) / static_cast<float>(0x1000000);
}

}  // namespace

// All GL names in here belong to one context. `stats` points at the caller's struct and is set by
// Render and Present before Frame runs; it means nothing between those calls.
struct GlRenderer::Impl {
    std::unique_ptr<EglContext> context;  // null on a window's context
    std::unique_ptr<FontAtlas> font;
    // Set by the first attempt, whether or not it worked, so a missing font is not looked for
    // again with every text.
    bool fontTried = false;

    struct MeshUniforms {
        GLint model, viewProjection, normalMatrix, baseColor, baseMap, emission, emissionMap, ambient, camera,
            smoothness, lightCount, lightPosition, lightColor, lightRange, gradientTop, gradientBottom;
    };
    struct MeshProgram {
        GLuint id = 0;
        MeshUniforms u{};
        bool cameraSet = false;  // this camera's view, lights and samplers are loaded
    };
    std::array<MeshProgram, kMeshVariants> meshPrograms{};
    std::string meshProgramError;
    GLuint flatProgram = 0;
    struct {
        GLint projection, texture, mode;
    } fu{};
    // One white pixel, bound where a material or image has no texture. Multiplying by it changes
    // nothing, so the flat shader needs no branch for that case.
    GLuint white = 0;
    GLuint flatVao = 0, flatVbo = 0;
    GLuint fontTexture = 0;
    // Starts at 0 while a new atlas starts at revision 1, so the first text drawn uploads the
    // atlas.
    std::uint64_t fontRevision = 0;

    GLuint fbo = 0, colour = 0, depth = 0;
    int targetWidth = 0, targetHeight = 0;

    struct GpuMesh {
        Ref<Mesh> mesh;
        std::uint64_t revision = 0;
        GLuint vao = 0, vbo = 0, ibo = 0;
        // All sub-meshes share one index buffer; sub-meshes of 6 and 3 indices give (0, 6) and
        // (24, 3), as an index takes 4 bytes.
        std::vector<std::pair<size_t, GLsizei>> ranges;  // byte offset, index count per sub-mesh
    };
    struct GpuTexture {
        Ref<Texture2D> texture;
        std::uint64_t revision = 0;
        GLuint id = 0;
    };
    // Keyed by instance ID. Entries stay in place while others are added, which lets DrawItem keep
    // pointers to them for the length of a camera's draw.
    std::unordered_map<std::int64_t, GpuMesh> meshes;
    std::unordered_map<std::int64_t, GpuTexture> textures;

    RenderStats* stats = nullptr;
    // Quad and DrawParticles fill it and DrawFlat empties it. Clearing keeps the capacity, so
    // later draws seldom allocate.
    std::vector<FlatVertex> flat;  // scratch

    ~Impl() {
        // GL deletes names in whichever context is current, so ours is selected first. On a
        // window's context there is none to select, and that one must still be current here.
        if (context) context->MakeCurrent();
        for (auto& [id, m] : meshes) Free(m);
        for (auto& [id, t] : textures) glDeleteTextures(1, &t.id);
        if (fontTexture) glDeleteTextures(1, &fontTexture);
        if (white) glDeleteTextures(1, &white);
        if (flatVbo) glDeleteBuffers(1, &flatVbo);
        if (flatVao) glDeleteVertexArrays(1, &flatVao);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (colour) glDeleteRenderbuffers(1, &colour);
        if (depth) glDeleteRenderbuffers(1, &depth);
        for (const MeshProgram& p : meshPrograms) {
            if (p.id) glDeleteProgram(p.id);
        }
        if (flatProgram) glDeleteProgram(flatProgram);
    }

    static void Free(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
        // Zeroed names let Upload fill the entry again and make a second Free do nothing.
        m.vao = m.vbo = m.ibo = 0;
    }

    // Links a variant on first need and looks up its uniforms. After a failure the id stays 0, so
    // the next draw that wants the variant tries again.
    bool LinkMeshProgram(int variant, std::string& error) {
        MeshProgram& p = meshPrograms[variant];
        if (p.id) return true;
        p.id = Link(kMeshVertex, MeshFragmentSource(variant).c_str(), error);
        if (!p.id) return false;
        // A uniform that this variant's shader does not use has location -1, and GL ignores writes
        // to -1. DrawCamera can therefore set the same uniforms for all variants.
        auto u = [&](const char* name) { return glGetUniformLocation(p.id, name); };
        // Filled by position, so the names must follow the order of the fields in MeshUniforms.
        p.u = {u("uModel"),          u("uViewProjection"), u("uNormalMatrix"), u("uBaseColor"),
               u("uBaseMap"),        u("uEmission"),       u("uEmissionMap"),  u("uAmbient"),
               u("uCameraPosition"), u("uSmoothness"),     u("uLightCount"),   u("uLightPosition"),
               u("uLightColor"),     u("uLightRange"),     u("uGradientTop"),  u("uGradientBottom")};
        return true;
    }

    // Builds what each frame needs: the plain mesh program, the flat program, the white texture
    // and the flat vertex array. Other mesh variants wait until a material asks for them.
    bool Init(std::string& error) {
        // The plain lit one now: a driver that cannot build it renders nothing.
        if (!LinkMeshProgram(MeshVariant(0, false, false), error)) return false;
        flatProgram = Link(kFlatVertex, kFlatFragment, error);
        if (!flatProgram) return false;
        fu = {glGetUniformLocation(flatProgram, "uProjection"), glGetUniformLocation(flatProgram, "uTexture"),
              glGetUniformLocation(flatProgram, "uMode")};
        const std::uint8_t pixel[4] = {255, 255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenVertexArrays(1, &flatVao);
        glGenBuffers(1, &flatVbo);
        // The vertex array records the attribute layout and the buffer behind it, so DrawFlat only
        // has to bind flatVao and refill the buffer.
        glBindVertexArray(flatVao);
        glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
                              reinterpret_cast<void*>(offsetof(FlatVertex, u)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
                              reinterpret_cast<void*>(offsetof(FlatVertex, r)));
        glBindVertexArray(0);
        return glGetError() == GL_NO_ERROR;
    }

    // Reallocates storage when the size differs from the last one that completed; a caller that
    // alternates between two sizes pays for that each time. The GL names are made once and kept.
    bool EnsureTarget(int width, int height, std::string& error) {
        if (fbo && width == targetWidth && height == targetHeight) return true;
        if (!fbo) {
            glGenFramebuffers(1, &fbo);
            glGenRenderbuffers(1, &colour);
            glGenRenderbuffers(1, &depth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        // New storage has undefined contents, which Frame covers by clearing colour and depth
        // before drawing.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "the offscreen target of " + std::to_string(width) + " x " + std::to_string(height) +
                    " is not complete";
            return false;
        }
        targetWidth = width;
        targetHeight = height;
        return true;
    }

    // GPU copies --------------------------------------------------------------------------------------

    void Prune() {
        // Ref is false once its object is gone. The cache does not keep meshes or textures alive,
        // so without this pass their GPU copies would pile up.
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (!it->second.mesh) {
                Free(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = textures.begin(); it != textures.end();) {
            if (!it->second.texture) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Returns the mesh's GPU copy, rebuilt whole when its revision moved on. The entry's own Ref
    // is compared as well as the ID, so a copy made for another object is not reused.
    GpuMesh* Upload(Mesh* mesh) {
        GpuMesh& g = meshes[mesh->GetInstanceID()];
        if (g.vao && g.mesh.get() == mesh && g.revision == mesh->revision()) return &g;
        Free(g);
        g.mesh = mesh;
        g.revision = mesh->revision();
        g.ranges.clear();
        std::vector<std::uint32_t> all;
        for (size_t i = 0; i < mesh->subMeshCount(); ++i) {
            const auto& list = mesh->indices(i);
            // The offset is taken before this list is appended, so it marks where the list begins.
            g.ranges.emplace_back(all.size() * sizeof(std::uint32_t), static_cast<GLsizei>(list.size()));
            all.insert(all.end(), list.begin(), list.end());
        }
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices().size() * sizeof(MeshVertex)),
                     mesh->vertices().data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        // The index buffer binding is stored in the bound vertex array, so this must happen before
        // glBindVertexArray(0). That later unbinding keeps other index buffers from replacing this
        // one.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(std::uint32_t)),
                     all.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        return &g;
    }

    // Returns the GL name for a texture, uploading it first when it is new or changed. An upload
    // leaves the texture bound on the active unit, so callers pick the unit before calling.
    GLuint TextureId(Texture2D* texture) {
        if (!texture) return white;
        GpuTexture& g = textures[texture->GetInstanceID()];
        if (g.id && g.texture.get() == texture && g.revision == texture->revision()) return g.id;
        if (!g.id) glGenTextures(1, &g.id);
        g.texture = texture;
        // Matches the const pixelData() used for the upload below: the writable one raises the
        // revision, so each use would look like a change and upload again.
        g.revision = texture->revision();
        glBindTexture(GL_TEXTURE_2D, g.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Rows are bottom-up in both, so texture coordinate v = 0 is the picture's bottom.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, static_cast<const Texture2D*>(texture)->pixelData().data());
        // Small pictures (faces, icons) are seen smaller than they are and get mipmaps; large ones
        // (wallpapers) are shown near their own size, where plain bilinear reads cost the software rasterizer
        // far less.
        const bool mipmapped = texture->width() <= 512 && texture->height() <= 512;
        if (mipmapped) glGenerateMipmap(GL_TEXTURE_2D);
        // The filter has to match: asking for mipmaps that were not made leaves the texture
        // incomplete, and it would read as black. A picture of 512 x 512 has them, one 513 wide
        // does not.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Keeps bilinear reads at one border from mixing in pixels of the opposite border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return g.id;
    }

    // 3D --------------------------------------------------------------------------------------------------

    struct DrawItem {
        // One sub-mesh to draw. The pointers are borrowed and the list lives only inside
        // DrawCamera.
        Renderer* renderer;
        GpuMesh* mesh;
        size_t subMesh;
        Material* material;
        int queue;
        bool transparent;
        // Depth along the camera's forward axis, not the straight-line distance, taken at the
        // centre of the mesh bounds; negative behind the camera.
        float distance;
        Matrix4x4 model;
    };

    struct Scene {
        // Sorted by depth, lowest first, so a camera with a higher depth draws over the earlier
        // ones.
        std::vector<Camera*> cameras;
        std::vector<Renderer*> renderers;
        std::vector<Light*> lights;
        std::vector<ParticleSystem*> particles;
        std::unordered_set<const GameObject*> hidden;
    };

    // Walks up the parents, so hiding an object hides everything below it. The walk is skipped in
    // the usual case of an empty set.
    static bool Hidden(const GameObject* go, const std::unordered_set<const GameObject*>& hidden) {
        if (hidden.empty()) return false;
        for (const Transform* t = go->transform(); t; t = t->parent()) {
            if (hidden.count(t->gameObject())) return true;
        }
        return false;
    }

    // Clears as the camera asks, collects and sorts the sub-meshes it can see by layer, loads the
    // lights, then draws opaque items, transparent items and particles in that order.
    void DrawCamera(const Camera& camera, const Scene& scene, int width, int height) {
        // Width and height must be positive. The field of view and orthographic size set the
        // vertical extent, and aspect widens it: size 5 at aspect 2 shows 20 by 10 units.
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        const Transform& ct = *camera.transform();
        const Matrix4x4 projection =
            camera.orthographic
                ? Matrix4x4::Ortho(-camera.orthographicSize * aspect, camera.orthographicSize * aspect,
                                   -camera.orthographicSize, camera.orthographicSize, camera.nearClipPlane,
                                   camera.farClipPlane)
                : Matrix4x4::Perspective(camera.fieldOfView, aspect, camera.nearClipPlane,
                                         camera.farClipPlane);
        const Matrix4x4 view = ViewMatrix(ct);
        const Matrix4x4 viewProjection = projection * view;
        const Vector3 eye = ct.position();
        const Vector3 forward = ct.forward();
        const std::uint32_t mask = camera.cullingMask();

        switch (camera.clearFlags) {
            case CameraClearFlags::Skybox:
                glClearColor(kSkyColour.r, kSkyColour.g, kSkyColour.b, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClearFlags::SolidColor:
                glClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClearFlags::Depth:
                // Earlier cameras' colours stay, and this camera's objects land on top of them
                // whatever their distance.
                glClear(GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClearFlags::Nothing:
                break;
        }

        std::vector<DrawItem> items;
        for (Renderer* r : scene.renderers) {
            const GameObject* go = r->gameObject();
            // Layer 3 tests bit 8 of the mask. Masking with 31 keeps the shift inside the 32 bits.
            if (!(mask & (1u << (go->layer() & 31)))) continue;
            if (Hidden(go, scene.hidden)) continue;
            Mesh* mesh = r->mesh.get();
            const auto materials = r->sharedMaterials();
            if (!mesh || materials.empty()) continue;
            GpuMesh* gpu = Upload(mesh);
            const Matrix4x4 model = go->transform()->localToWorldMatrix();
            const Vector3 centre = model.MultiplyPoint3x4(mesh->bounds().center);
            const float distance = Vector3::Dot(centre - eye, forward);
            // Counted once per camera, so an object drawn by two cameras adds two.
            ++stats->renderers;
            for (size_t s = 0; s < mesh->subMeshCount(); ++s) {
                // When there are fewer materials than sub-meshes the last one serves the rest:
                // with two materials, sub-mesh 2 uses material 1.
                Material* m = materials[std::min(s, materials.size() - 1)];
                if (!m) continue;
                items.push_back({r, gpu, s, m, m->renderQueue(), IsTransparent(*m), distance, model});
            }
        }
        // Opaque items come first, near to far, so the depth test can discard hidden pixels before
        // they are shaded. Transparent ones follow far to near, as blending needs what lies
        // behind. The queue outranks distance, and ties keep scene order.
        std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.transparent != b.transparent) return !a.transparent;
            if (a.queue != b.queue) return a.queue < b.queue;
            return a.transparent ? a.distance > b.distance : a.distance < b.distance;
        });

        float lightPositions[kMaxLights * 4] = {};
        float lightColours[kMaxLights * 3] = {};
        float lightRanges[kMaxLights] = {};
        int count = 0;
        for (Light* light : scene.lights) {
            // The first eight lights in scene order are used; distance and brightness play no part
            // in the choice.
            if (count == kMaxLights) break;
            const Transform& lt = *light->transform();
            const bool directional = light->type == LightType::Directional;
            // A directional light stores the way it shines and w = 0; the shader tests w and
            // negates the vector to point towards the light. Other lights store their position and
            // w = 1.
            const Vector3 p = directional ? lt.forward() : lt.position();
            lightPositions[count * 4 + 0] = p.x;
            lightPositions[count * 4 + 1] = p.y;
            lightPositions[count * 4 + 2] = p.z;
            lightPositions[count * 4 + 3] = directional ? 0.0f : 1.0f;
            lightColours[count * 3 + 0] = light->color.r * light->intensity;
            lightColours[count * 3 + 1] = light->color.g * light->intensity;
            lightColours[count * 3 + 2] = light->color.b * light->intensity;
            // Falloff is (1 - distance / range) squared: with range 10, a vertex 5 away gets 0.25
            // of the light and one 10 away none.
            lightRanges[count] = light->range;
            ++count;
        }
        // Uniform values stay in a program after it is used, so without this a second camera would
        // draw with the first one's view and lights.
        for (MeshProgram& p : meshPrograms) p.cameraSet = false;
        // The variant a draw needs, with this camera's uniforms loaded the first time it is used.
        const MeshProgram* current = nullptr;
        // Returns null when the variant cannot be built, and the caller then skips the draw.
        // glUseProgram comes before the uniforms because glUniform writes to the program in use.
        // `current` starts null for each camera, as DrawFlat may have switched programs in
        // between.
        const auto use = [&](int variant) -> const MeshProgram* {
            MeshProgram& p = meshPrograms[variant];
            if (!p.id && !LinkMeshProgram(variant, meshProgramError)) return nullptr;
            if (&p != current) glUseProgram(p.id);
            current = &p;
            if (!p.cameraSet) {
                p.cameraSet = true;
                glUniformMatrix4fv(p.u.viewProjection, 1, GL_FALSE, viewProjection.m);
                glUniform3f(p.u.ambient, kAmbient.x, kAmbient.y, kAmbient.z);
                glUniform3f(p.u.camera, eye.x, eye.y, eye.z);
                glUniform1i(p.u.baseMap, 0);
                glUniform1i(p.u.emissionMap, 1);
                glUniform1i(p.u.lightCount, count);
                glUniform4fv(p.u.lightPosition, kMaxLights, lightPositions);
                glUniform3fv(p.u.lightColor, kMaxLights, lightColours);
                glUniform1fv(p.u.lightRange, kMaxLights, lightRanges);
            }
            return &p;
        };

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Both sides are drawn; the vertex shader turns the normal towards the camera so that back
        // faces are lit too.
        glDisable(GL_CULL_FACE);
        bool blending = false;
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        for (const DrawItem& item : items) {
            // The sort puts all opaque items first, so this switch happens at most once per
            // camera.
            if (item.transparent != blending) {
                blending = item.transparent;
                if (blending) {
                    glEnable(GL_BLEND);
                    // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1
                    // gives 0.5 + 1 * 0.5 = 1, while the colour factors would give 0.75.
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                    // Transparent surfaces are still hidden by opaque ones but leave no depth, so
                    // they do not cut away others blended after them.
                    glDepthMask(GL_FALSE);
                } else {
                    glDisable(GL_BLEND);
                    glDepthMask(GL_TRUE);
                }
            }
            const Material& m = *item.material;
            // Lit shaders keep their main colour in "_BaseColor" (costumes copy that one); older unlit ones
            // in "_Color".
            const std::string_view colourName = m.HasProperty("_BaseColor") ? "_BaseColor" : "_Color";
            const std::string_view shaderName = m.shader() ? std::string_view(m.shader()->name()) : "";
            // The shader's name decides the shading. "Gradient" is tested first, so a name that
            // also contains "Unlit" is drawn as a gradient; a material without a shader is lit.
            const int shading = shaderName.find("Gradient") != std::string_view::npos ? 2
                                : shaderName.find("Unlit") != std::string_view::npos  ? 1
                                                                                      : 0;
            // A property block may supply the colour even when the material lacks the property, so
            // white is used only when neither can.
            const Color base = m.HasProperty(colourName) || item.renderer->HasPropertyBlock()
                                   ? item.renderer->EffectiveColor(colourName, item.subMesh)
                                   : Color::White();
            Color emission{0, 0, 0, 0};
            Texture2D* emissionMap = nullptr;
            // Without the keyword emission stays black and its picture is ignored, even if the
            // material has both set.
            if (m.IsKeywordEnabled("_EMISSION")) {
                emission = item.renderer->EffectiveColor("_EmissionColor", item.subMesh);
                emissionMap = m.GetTexture("_EmissionMap");
            }
            const float smoothness = m.HasProperty("_Smoothness")   ? m.GetFloat("_Smoothness")
                                     : m.HasProperty("_Glossiness") ? m.GetFloat("_Glossiness")
                                                                    : 0.3f;
            Texture2D* mainTexture = m.HasProperty("_BaseMap") && m.GetTexture("_BaseMap")
                                         ? m.GetTexture("_BaseMap")
                                         : m.GetTexture("_MainTex");
            // Pictures the shading does not read are left out of the choice, so materials share
            // programs: four lit, two unlit and one gradient variant can be asked for out of the
            // twelve.
            const MeshProgram* program =
                use(MeshVariant(shading, shading < 2 && mainTexture, shading == 0 && emissionMap));
            if (!program) continue;
            const MeshUniforms& mu = program->u;
            if (shading == 2) {
                const Color top = m.GetColor("_TopColour"), bottom = m.GetColor("_BottomColour");
                glUniform4f(mu.gradientTop, top.r, top.g, top.b, top.a);
                glUniform4f(mu.gradientBottom, bottom.r, bottom.g, bottom.b, bottom.a);
            }
            glUniformMatrix4fv(mu.model, 1, GL_FALSE, item.model.m);
            // The inverse transpose keeps normals perpendicular to a surface under uneven scale: a
            // model stretched by (2, 1, 1) scales its normals by (0.5, 1, 1).
            const Matrix4x4 normal = item.model.Inverse().Transpose();
            // The upper-left 3 x 3 of a column-major matrix, so every fourth element and the last
            // column are left out.
            const float n3[9] = {normal.m[0], normal.m[1], normal.m[2], normal.m[4], normal.m[5],
                                 normal.m[6], normal.m[8], normal.m[9], normal.m[10]};
            glUniformMatrix3fv(mu.normalMatrix, 1, GL_FALSE, n3);
            glUniform4f(mu.baseColor, base.r, base.g, base.b, base.a);
            glUniform3f(mu.emission, emission.r, emission.g, emission.b);
            // Smoothness sets the highlight exponent, 8 + 56 * s: 8 at 0 and 64 at 1. Clamping
            // keeps it inside that range.
            glUniform1f(mu.smoothness, std::clamp(smoothness, 0.0f, 1.0f));
            // Units 0 and 1 are what the samplers were set to in `use`. The unit is selected
            // before TextureId, so an upload for the emission picture does not disturb the base
            // picture on unit 0.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, TextureId(mainTexture));
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, emissionMap ? TextureId(emissionMap) : white);
            glBindVertexArray(item.mesh->vao);
            const auto& range = item.mesh->ranges[item.subMesh];
            // With an index buffer bound through the vertex array, the pointer argument is a byte
            // offset into that buffer.
            glDrawElements(GL_TRIANGLES, range.second, GL_UNSIGNED_INT, reinterpret_cast<void*>(range.first));
            ++stats->drawCalls;
        }
        glBindVertexArray(0);
        // glClear respects the depth mask, so leaving writes off after a transparent item would
        // make the next camera's depth clear do nothing.
        glDepthMask(GL_TRUE);

        // Particles come last, so they blend over both the opaque and the transparent items.
        DrawParticles(scene, mask, viewProjection, ct);
        // The mesh loop ends on unit 1; code after this expects unit 0.
        glActiveTexture(GL_TEXTURE0);
    }

    // Particles as camera-facing dots rising and spreading from their system's object, placed by a hash of
    // their index so that a frame always draws the same picture.
    void DrawParticles(const Scene& scene, std::uint32_t mask, const Matrix4x4& viewProjection,
                       const Transform& camera) {
        // Gathers the dots of all visible systems into one list and sends them in a single draw.
        flat.clear();
        const Vector3 right = camera.right(), up = camera.up();
        for (ParticleSystem* ps : scene.particles) {
            const GameObject* go = ps->gameObject();
            if (!(mask & (1u << (go->layer() & 31))) || Hidden(go, scene.hidden)) continue;
            const Vector3 origin = go->transform()->position();
            // The lower bound avoids dividing by zero when a system has no lifetime.
            const float lifetime = std::max(ps->startLifetime, 1e-3f);
            const auto& ages = ps->particleAges();
            for (size_t i = 0; i < ages.size(); ++i) {
                const float t = std::clamp(ages[i] / lifetime, 0.0f, 1.0f);
                // Particle 0 hashes 1 and 2, particle 1 hashes 3 and 4, so angle and radius come
                // from different numbers and no two particles of a system share one.
                const float a = Hash01(static_cast<std::uint32_t>(i * 2 + 1)) * 6.2831853f;
                // The radius starts between 0.06 and 0.24 and grows 3.5 times over the lifetime,
                // as the last factor runs from 0.4 to 1.4.
                const float r = (0.15f + 0.45f * Hash01(static_cast<std::uint32_t>(i * 2 + 2))) * (0.4f + t);
                const Vector3 c = origin + Vector3{std::cos(a) * r, 0.1f + t * 0.6f, std::sin(a) * r};
                // Half the width of the dot, shrinking from 0.12 to 0.06 with age.
                const float s = 0.12f * (1.0f - 0.5f * t);
                // Offsets along the camera's right and up axes turn each quad to face the camera.
                const Vector3 corners[4] = {c - right * s - up * s, c + right * s - up * s,
                                            c + right * s + up * s, c - right * s + up * s};
                const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                const int order[6] = {0, 1, 2, 0, 2, 3};
                for (int k : order) {
                    flat.push_back({corners[k].x, corners[k].y, corners[k].z, uv[k][0], uv[k][1], 0.92f,
                                    0.88f, 0.8f, 0.8f * (1.0f - t)});
                }
            }
        }
        if (flat.empty()) return;
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // The depth test is still on from DrawCamera, so opaque objects hide dots behind them,
        // while dots do not cut each other out. Both states are put back below.
        glDepthMask(GL_FALSE);
        DrawFlat(viewProjection, white, 2);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // Sends `flat` as triangles in one draw and empties it, so the next element starts clean.
    // Blending and depth state are the caller's to set.
    void DrawFlat(const Matrix4x4& projection, GLuint texture, int mode) {
        if (flat.empty()) return;
        glUseProgram(flatProgram);
        glUniformMatrix4fv(fu.projection, 1, GL_FALSE, projection.m);
        glUniform1i(fu.texture, 0);
        glUniform1i(fu.mode, mode);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(flatVao);
        glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
        // Replaces the whole buffer rather than part of it, so the driver need not wait for an
        // earlier draw that still reads the old contents.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flat.size() * sizeof(FlatVertex)), flat.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(flat.size()));
        glBindVertexArray(0);
        ++stats->drawCalls;
        flat.clear();
    }

    // UI ------------------------------------------------------------------------------------------------

    struct UiPass {
        Matrix4x4 projection;
        float scale;  // target pixels per screen pixel
        // Points into the frame's Scene, which outlives the pass.
        const std::unordered_set<const GameObject*>* hidden;
    };

    // Corners come bottom-left, top-left, top-right, bottom-right. v0 belongs to the bottom pair
    // and v1 to the top, so text, whose atlas runs downwards, passes the larger v first.
    void Quad(const std::array<Vector3, 4>& c, float u0, float v0, float u1, float v1, const Color& colour) {
        const float uv[4][2] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};  // bottom-left, top-left, ...
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order) {
            flat.push_back({c[k].x, c[k].y, 0, uv[k][0], uv[k][1], colour.r, colour.g, colour.b, colour.a});
        }
    }

    void DrawImage(const RectTransform& rt, Texture2D* texture, float fill, const Color& colour,
                   const UiPass& pass) {
        auto c = rt.GetWorldCorners();
        float u1 = 1;
        if (fill < 1) {
            // Filled from the left (the loading bar).
            const Vector3 l0 = c[0], l1 = c[1];
            // With fill 0.25 the right edge moves to a quarter of the width and u1 becomes 0.25,
            // so the picture is cut off rather than squeezed.
            c[2] = l1 + (c[2] - l1) * fill;
            c[3] = l0 + (c[3] - l0) * fill;
            u1 = fill;
        }
        Quad(c, 0, 0, u1, 1, colour);
        // Each image is its own draw, which keeps the painting order: later elements cover earlier
        // ones.
        DrawFlat(pass.projection, TextureId(texture), 0);
        ++stats->uiElements;
    }

    FontAtlas* Font() {
        if (!fontTried) {
            fontTried = true;
            std::string error;
            font = FontAtlas::Open(kFontPath, error);
        }
        return font.get();
    }

    // Works in four steps: picks a raster size from the on-screen scale, breaks the text into
    // lines while measuring them, places one quad per visible glyph, and uploads the atlas if new
    // glyphs were added before drawing.
    void DrawText(const RectTransform& rt, const Text& text, const Color& colour, const UiPass& pass) {
        FontAtlas* atlas = Font();
        if (!atlas || text.text.empty()) return;
        // Laid out in the element's own space and placed through its world transform, as images are: a
        // scaled parent scales the glyphs, and a rectangle closed to no area draws nothing.
        const Transform* transform = rt.transform();
        // Transforming the origin and two unit points yields the element's axes with the
        // translation taken out, so `place` can map local positions, including rotation and uneven
        // scale.
        const Vector3 origin = transform->TransformPoint({0, 0, 0});
        const Vector3 axisX = transform->TransformPoint({1, 0, 0}) - origin;
        const Vector3 axisY = transform->TransformPoint({0, 1, 0}) - origin;
        const Rect box = rt.rect();
        // The cross product of the axes is the screen area of one local unit square.
        const float areaScale = std::abs(axisX.x * axisY.y - axisX.y * axisY.x);
        // Written as a negated comparison so that a NaN from a broken transform also returns.
        if (!(areaScale * std::abs(box.width * box.height) > 1e-6f)) return;
        // One factor for both directions: axes of length 2 and 8 at right angles give 4.
        const float glyphScale = std::sqrt(areaScale);  // screen units per local unit
        const float left = box.XMin(), bottom = box.YMin();
        const float boxWidth = box.width, boxHeight = box.height;
        // Font size 20 at pass scale 2 and glyph scale 1.5 wants 60 pixels; toLocal is then 1/3
        // and brings 60 raster pixels back to 20 local units. If only 2 pixels are wanted, glyphs
        // are rastered at 4 and toLocal is halved.
        const float wantedPixels = static_cast<float>(text.fontSize) * pass.scale * glyphScale;
        const int pixelSize = std::max(4, static_cast<int>(std::lround(wantedPixels)));
        // Below the smallest raster the glyphs are shrunk rather than drawn too large.
        const float toLocal = std::min(1.0f, wantedPixels / 4.0f) / (pass.scale * glyphScale);
        const auto place = [&](float x, float y) { return origin + axisX * x + axisY * y; };
        const std::vector<std::uint32_t> codes = FontAtlas::Decode(text.text);
        // Lines: explicit breaks, and words wrapped at the box's width.
        std::vector<std::pair<size_t, size_t>> lines;
        std::vector<float> widths;
        size_t start = 0, lastSpace = std::string::npos;
        float width = 0, widthAtSpace = 0;
        const std::uint64_t generation = atlas->generation();
        // Runs one step past the end so that the last line is closed by the same branch as a line
        // break. A text ending in a break gets an empty last line.
        for (size_t i = 0; i <= codes.size(); ++i) {
            if (i == codes.size() || codes[i] == '\n') {
                lines.emplace_back(start, i);
                widths.push_back(width);
                start = i + 1;
                width = 0;
                lastSpace = std::string::npos;
                continue;
            }
            const float advance = atlas->Get(codes[i], pixelSize).advance * toLocal;
            if (codes[i] == ' ') {
                lastSpace = i;
                // Measured before the space is added, so a wrapped line is centred without its
                // trailing space.
                widthAtSpace = width;
            }
            // With a box 50 wide and characters of 10, "abc def" overflows at "e": the line "abc"
            // is stored with width 30 and the next starts at "d". A word with no space before it
            // on its line runs past the box instead.
            if (width + advance > boxWidth && lastSpace != std::string::npos && boxWidth > 0) {
                lines.emplace_back(start, lastSpace);
                widths.push_back(widthAtSpace);
                start = lastSpace + 1;
                width = 0;
                // Measures again what moves down to the new line, up to and including character i.
                // If character i is itself the space, nothing moves and the width stays 0.
                for (size_t k = start; k <= i; ++k)
                    width += atlas->Get(codes[k], pixelSize).advance * toLocal;
                lastSpace = std::string::npos;
                continue;
            }
            width += advance;
        }
        // A clear during layout leaves earlier glyphs without a place. When none happened, each
        // glyph drawn below is already cached, so the drawing loop adds nothing and positions
        // hold.
        if (atlas->generation() != generation)
            return;  // the atlas was refilled mid-layout; next frame draws it
        const float lineHeight = atlas->LineHeight(pixelSize) * toLocal;
        const float ascender = atlas->Ascender(pixelSize) * toLocal;
        const float total = lineHeight * static_cast<float>(lines.size());
        // Centres the block of lines, with y upwards: a box from 0 to 100, two lines of 20 and
        // ascender 15 put the first baseline at 50 + 20 - 15 = 55 and the second at 35.
        float baseline = bottom + boxHeight * 0.5f + total * 0.5f - ascender;
        const float inv = 1.0f / FontAtlas::kSize;
        for (size_t l = 0; l < lines.size(); ++l) {
            // Centres each line on its own: 40 wide in a box of 100 starts 30 from the left, and a
            // line wider than the box sticks out equally on both sides.
            float pen = left + (boxWidth - widths[l]) * 0.5f;
            for (size_t i = lines[l].first; i < lines[l].second; ++i) {
                const Glyph& g = atlas->Get(codes[i], pixelSize);
                // Blank glyphs such as the space have no bitmap and only move the pen.
                if (g.width > 0) {
                    const float x0 = pen + g.bearingX * toLocal, y1 = baseline + g.bearingY * toLocal;
                    const float x1 = x0 + g.width * toLocal, y0 = y1 - g.height * toLocal;
                    // The atlas rows are top-down and uploaded as they are: v grows downwards.
                    const float u0 = g.atlasX * inv, u1 = (g.atlasX + g.width) * inv;
                    const float vTop = g.atlasY * inv, vBottom = (g.atlasY + g.height) * inv;
                    Quad({place(x0, y0), place(x0, y1), place(x1, y1), place(x1, y0)}, u0, vBottom, u1, vTop,
                         colour);
                }
                pen += g.advance * toLocal;
            }
            baseline -= lineHeight;
        }
        // Must come after layout, which may have added glyphs, and before the draw that reads
        // them. The whole atlas is sent, but only when its revision changed.
        if (fontRevision != atlas->revision()) {
            if (!fontTexture) glGenTextures(1, &fontTexture);
            glBindTexture(GL_TEXTURE_2D, fontTexture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kSize, FontAtlas::kSize, 0, GL_RED,
                         GL_UNSIGNED_BYTE, atlas->pixels().data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            fontRevision = atlas->revision();
        }
        DrawFlat(pass.projection, fontTexture, 1);
        ++stats->uiElements;
    }

    // Draws an element before its children, and its picture before its text, so that children and
    // text appear on top. An inactive or hidden object ends the walk for its whole subtree.
    void DrawUiTree(const Transform& t, float alpha, const UiPass& pass) {
        const GameObject* go = t.gameObject();
        if (!go->activeInHierarchy() || pass.hidden->count(go)) return;
        if (const auto* group = go->GetComponent<CanvasGroup>(); group && group->enabled()) {
            // Alphas multiply on the way down: a group at 0.5 inside another at 0.5 gives 0.25. A
            // group that ignores its parents starts again from 1.
            alpha = (group->ignoreParentGroups ? 1.0f : alpha) * group->alpha;
        }
        // At zero alpha only this element is skipped; the children are still visited, since one of
        // them may hold a group that ignores its parents.
        if (alpha > 0.0f) {
            if (const auto* rt = go->GetComponent<RectTransform>()) {
                // An element without a texture of its own draws its material's main texture.
                const auto picture = [](Texture2D* own, const Graphic& g) {
                    const Material* m = own ? nullptr : g.materialForRendering();
                    return m ? m->mainTexture() : own;
                };
                // An enabled Image takes precedence: a RawImage on the same object is then not
                // drawn.
                if (const auto* image = go->GetComponent<Image>(); image && image->enabled()) {
                    Color c = image->color;
                    c.a *= alpha;
                    if (c.a > 0)
                        DrawImage(*rt, picture(image->sprite.get(), *image), image->fillAmount(), c, pass);
                } else if (const auto* raw = go->GetComponent<RawImage>(); raw && raw->enabled()) {
                    Color c = raw->color;
                    c.a *= alpha;
                    if (c.a > 0) DrawImage(*rt, picture(raw->texture.get(), *raw), 1, c, pass);
                }
                if (const auto* text = go->GetComponent<Text>(); text && text->enabled()) {
                    Color c = text->color;
                    c.a *= alpha;
                    if (c.a > 0) DrawText(*rt, *text, c, pass);
                }
            }
        }
        for (const Transform* child : t.children()) DrawUiTree(*child, alpha, pass);
    }

    void DrawUi(World& world, const Scene& scene, int width, int height) {
        std::vector<Canvas*> roots;
        for (Canvas* canvas : detail::EnabledInSceneOrder<Canvas>(world)) {
            if (canvas->renderMode == RenderMode::WorldSpace) continue;
            bool nested = false;
            // A canvas below another is reached by the walk from its root, so listing it here too
            // would draw it twice.
            for (const Transform* p = canvas->transform()->parent(); p && !nested; p = p->parent()) {
                nested = p->gameObject()->GetComponent<Canvas>() != nullptr;
            }
            if (!nested) roots.push_back(canvas);
        }
        if (roots.empty()) return;
        // Lower sorting orders are painted first; equal ones keep scene order.
        std::stable_sort(roots.begin(), roots.end(),
                         [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
        const float screenWidth = static_cast<float>(std::max(1, Screen::Width()));
        const float screenHeight = static_cast<float>(std::max(1, Screen::Height()));
        // UI coordinates are screen pixels whatever the target's size. A target 2160 high for a
        // screen of 1080 gives scale 2, so text is rastered at twice the size and stays sharp.
        UiPass pass{Matrix4x4::Ortho(0, screenWidth, 0, screenHeight, -1, 1),
                    static_cast<float>(height) / screenHeight, &scene.hidden};
        (void)width;
        // The UI covers the scene whatever the depth, in painting order alone. DrawCamera turns
        // the test on again.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (Canvas* canvas : roots) DrawUiTree(*canvas->transform(), 1.0f, pass);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }

    // The frame --------------------------------------------------------------------------------------------

    bool Frame(World& world, const RenderRequest& request, int width, int height, std::string& error) {
        // Comes before all other GL work, Prune's deletions included, since those act on the
        // current context.
        if (context && !context->MakeCurrent()) {
            error = "the rendering context cannot be made current";
            return false;
        }
        if (!EnsureTarget(width, height, error)) return false;
        Prune();
        Scene scene;
        scene.hidden.insert(request.hidden.begin(), request.hidden.end());
        scene.cameras = detail::EnabledInSceneOrder<Camera>(world);
        // Stable, so cameras of equal depth keep the scene order they arrive in.
        std::stable_sort(scene.cameras.begin(), scene.cameras.end(),
                         [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
        for (Renderer* r : detail::EnabledInSceneOrder<Renderer>(world)) {
            if (r->mesh && r->mesh->subMeshCount() > 0) scene.renderers.push_back(r);
        }
        for (Light* l : detail::EnabledInSceneOrder<Light>(world)) {
            if (l->intensity > 0) scene.lights.push_back(l);
        }
        for (ParticleSystem* p : detail::EnabledInSceneOrder<ParticleSystem>(world)) {
            if (p->particleCount() > 0) scene.particles.push_back(p);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        // Makes sure the clear below reaches the depth buffer. The black clear also defines the
        // picture when there is no camera or when one clears nothing.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (Camera* camera : scene.cameras) {
            DrawCamera(*camera, scene, width, height);
            ++stats->cameras;
        }
        if (request.drawUi) DrawUi(world, scene, width, height);
        // GL records errors until asked, so one check at the end covers the frame's calls.
        if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
            error = "OpenGL error " + std::to_string(e);
            return false;
        }
        return true;
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, because destroying it needs its definition.
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::CreateHeadless(std::string& error) {
    auto context = EglContext::Create(error);
    if (!context) return nullptr;
    auto out = std::unique_ptr<GlRenderer>(new GlRenderer());
    // Handed over before Init, so that if Init fails the Impl destructor still has the context in
    // which to delete what was made. Create left the context current, as Init needs.
    out->impl_->context = std::move(context);
    if (!out->impl_->Init(error)) return nullptr;
    return out;
}

// Uses the context the caller has made current and does not own it. Without a context the version
// is null; desktop OpenGL's version string does not begin with "OpenGL ES 3" and is refused too.
std::unique_ptr<GlRenderer> GlRenderer::CreateOnCurrentContext(std::string& error) {
    const GLubyte* version = glGetString(GL_VERSION);
    if (!version || std::strncmp(reinterpret_cast<const char*>(version), "OpenGL ES 3", 11) != 0) {
        error = "no OpenGL ES 3 context is current";
        return nullptr;
    }
    auto out = std::unique_ptr<GlRenderer>(new GlRenderer());
    if (!out->impl_->Init(error)) return nullptr;
    return out;
}

bool GlRenderer::Render(World& world, const RenderRequest& request, int width, int height, RenderStats& stats,
                        RenderImage* out, std::string& error) {
    // Reset first, so after a failure the caller sees only this call's counts.
    stats = {};
    impl_->stats = &stats;
    if (!impl_->Frame(world, request, width, height, error)) return false;
    if (!out) {
        // With no read-back nothing else waits for the drawing, so this makes the call return only
        // when the frame is complete.
        glFinish();
        return true;
    }
    out->width = width;
    out->height = height;
    out->pixels.resize(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the offscreen target, which Frame leaves bound. With pack alignment 1 the rows are
    // tightly packed, matching the buffer's size.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out->pixels.data());
    // GL reads bottom-up; pictures are top-down.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> swap(row);
    // Swaps rows from the outside in: with height 5, rows 0 and 4, then 1 and 3, and the middle
    // row stays.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = out->pixels.data() + static_cast<size_t>(y) * row;
        std::uint8_t* b = out->pixels.data() + static_cast<size_t>(height - 1 - y) * row;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return glGetError() == GL_NO_ERROR;
}

bool GlRenderer::Present(World& world, int width, int height, int windowWidth, int windowHeight,
                         RenderStats& stats, std::string& error) {
    stats = {};
    impl_->stats = &stats;
    if (!impl_->Frame(world, RenderRequest{}, width, height, error)) return false;
    // The smaller ratio makes the whole frame fit: 400 x 300 in a window of 1000 x 600 gives
    // min(2.5, 2) = 2, so it is shown at 800 x 600 with bars of 100 at the left and right.
    const float scale = std::min(static_cast<float>(windowWidth) / static_cast<float>(width),
                                 static_cast<float>(windowHeight) / static_cast<float>(height));
    const int w = static_cast<int>(static_cast<float>(width) * scale);
    const int h = static_cast<int>(static_cast<float>(height) * scale);
    const int x = (windowWidth - w) / 2, y = (windowHeight - h) / 2;
    // Framebuffer 0 is the window's own. Clearing all of it paints the bars that the blit leaves
    // uncovered.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->fbo);
    // Both sides are bottom-up, so no flip is needed here, unlike in Render.
    glBlitFramebuffer(0, 0, width, height, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Leaves the window's framebuffer bound; its buffers are not swapped here.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(e);
        return false;
    }
    return true;
}

}  // namespace engine::gl

#pragma once
// The OpenGL ES 3.0 back end of SceneRenderer: GPU copies of meshes and textures, the programs, the
// offscreen target, and the walk that draws cameras, renderers, particles and canvases. No GL types in
// this header.
#include <memory>
#include <string>

namespace engine {
class World;
struct RenderImage;
struct RenderRequest;
struct RenderStats;
}  // namespace engine

namespace engine::gl {

class GlRenderer {
public:
    // On a headless EGL context of its own; null with `error` set.
    static std::unique_ptr<GlRenderer> CreateHeadless(std::string& error);
    // On the context current on this thread (a window's); null with `error` set.
    static std::unique_ptr<GlRenderer> CreateOnCurrentContext(std::string& error);
    ~GlRenderer();

    // Draws the world into the offscreen target at width × height; reads it back into `out` when given.
    bool Render(World& world, const RenderRequest& request, int width, int height, RenderStats& stats,
                RenderImage* out, std::string& error);
    // Draws at width × height and scales the picture into the default framebuffer of the current context.
    bool Present(World& world, int width, int height, int windowWidth, int windowHeight, RenderStats& stats,
                 std::string& error);

private:
    GlRenderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::gl

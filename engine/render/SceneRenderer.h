#pragma once
// Draws a world as its cameras, renderers, lights and canvases describe it, through OpenGL ES 3.0, and
// reads the picture back. A service of the world: `world.Service<SceneRenderer>()`.
//
// Headless by default: on first use it opens an EGL context on the surfaceless platform (Mesa's software
// rasterizer where there is no GPU) and draws into a framebuffer object. Where no EGL display can be had,
// rendering is off: one log line, and every draw answers false / nullopt; nothing else changes. A window
// front end makes its own context current and calls UseCurrentContext instead, then Present each frame.
// Nothing here runs unless asked: a headless world that never asks for a picture never touches GL.
// Main thread only; GPU copies of meshes and textures are kept by asset and dropped when the asset goes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/RenderImage.h"

namespace engine {

class GameObject;
class World;
namespace gl {
class GlRenderer;
}

struct RenderRequest {
    // Size of the picture; 0 takes the screen's (Screen::Width/Height). The scene is laid out for the
    // screen and scaled to this size.
    int width = 0;
    int height = 0;
    bool drawUi = true;
    // Objects left out of the picture, each with everything below it (a screenshot without its own button).
    std::vector<const GameObject*> hidden;
};

struct RenderStats {
    int drawCalls = 0;  // 3D and UI together
    int cameras = 0;
    int renderers = 0;  // renderers drawn, over all cameras
    int uiElements = 0;
};

class SceneRenderer {
public:
    explicit SceneRenderer(World& world);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Opens the headless context on first call; false (logged once) where rendering is off.
    bool Available();
    // Draws one frame now and reads it back.
    std::optional<RenderImage> Capture(const RenderRequest& request = {}, std::string* error = nullptr);
    // Draws one frame offscreen and waits until it is drawn, reading nothing back.
    bool Draw(const RenderRequest& request = {}, std::string* error = nullptr);
    // Capture and write a PNG file.
    bool CaptureToPng(const std::string& path, const RenderRequest& request = {},
                      std::string* error = nullptr);

    // Takes the GLES 3 context current on this thread (a window's) instead of a headless one.
    bool UseCurrentContext();
    // Draws one frame at the screen's size into the current context's default framebuffer of
    // windowWidth × windowHeight pixels, scaled to fit with bars (the caller swaps buffers).
    bool Present(int windowWidth, int windowHeight);

    const RenderStats& lastStats() const { return stats_; }

private:
    bool Render(const RenderRequest& request, RenderImage* out, std::string* error);

    World& world_;
    std::unique_ptr<gl::GlRenderer> gl_;
    bool tried_ = false;
    RenderStats stats_;
};

}  // namespace engine

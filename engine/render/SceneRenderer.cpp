/*
 * Stands between callers and the GL back end, which it creates on demand and owns. Offscreen
 * drawing, with or without a picture or file as the result, funnels into Render, which makes sure
 * a back end exists, settles the size and passes the frame on. Present takes its own path into a
 * window. Both fill the same statistics.
 */
#include "engine/render/SceneRenderer.h"

#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/gl/GlRenderer.h"

namespace engine {

SceneRenderer::SceneRenderer(World& world) : world_(world) {}
// Defined here because destroying the back end needs its full type, which the header just
// forward-declares.
SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::Available() {
    if (gl_) return true;
    // A failed attempt is remembered, so later calls neither retry nor log again.
    if (tried_) return false;
    tried_ = true;
    std::string error;
    gl_ = gl::GlRenderer::CreateHeadless(error);
    if (!gl_) Log::Warning("Rendering is off: " + error);
    return gl_ != nullptr;
}

bool SceneRenderer::UseCurrentContext() {
    std::string error;
    auto renderer = gl::GlRenderer::CreateOnCurrentContext(error);
    // Set even on failure, so Available will not open a headless context afterwards. A back end
    // that already exists is replaced on success alone.
    tried_ = true;
    if (!renderer) {
        Log::Warning("Rendering is off: " + error);
        return false;
    }
    gl_ = std::move(renderer);
    return true;
}

bool SceneRenderer::Render(const RenderRequest& request, RenderImage* out, std::string* error) {
    std::string text;
    if (!Available()) {
        if (error) *error = "rendering is off";
        return false;
    }
    // Width and height fall back separately: a 640 × 0 request on a 1280 × 720 screen draws 640 ×
    // 720.
    const int width = request.width > 0 ? request.width : Screen::Width();
    const int height = request.height > 0 ? request.height : Screen::Height();
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        if (error)
            *error = "picture size " + std::to_string(width) + " x " + std::to_string(height) + " refused";
        return false;
    }
    if (!gl_->Render(world_, request, width, height, stats_, out, text)) {
        if (error) *error = text;
        return false;
    }
    return true;
}

std::optional<RenderImage> SceneRenderer::Capture(const RenderRequest& request, std::string* error) {
    RenderImage image;
    if (!Render(request, &image, error)) return std::nullopt;
    return image;
}

bool SceneRenderer::Draw(const RenderRequest& request, std::string* error) {
    // A null picture means nothing is read back.
    return Render(request, nullptr, error);
}

bool SceneRenderer::CaptureToPng(const std::string& path, const RenderRequest& request, std::string* error) {
    auto image = Capture(request, error);
    if (!image) return false;
    // A local text is needed because WritePng takes a reference, while the caller's error may be
    // null.
    std::string text;
    if (!image->WritePng(path, text)) {
        if (error) *error = text;
        return false;
    }
    return true;
}

bool SceneRenderer::Present(int windowWidth, int windowHeight) {
    // Unlike Render, this opens no headless context, which could not reach a window; a back end
    // must exist already.
    if (!gl_) return false;
    std::string error;
    // A screen size that is not set yet falls back to the window's, one dimension at a time.
    const int width = Screen::Width() > 0 ? Screen::Width() : windowWidth;
    const int height = Screen::Height() > 0 ? Screen::Height() : windowHeight;
    if (!gl_->Present(world_, width, height, windowWidth, windowHeight, stats_, error)) {
        Log::Error("Drawing failed: " + error);
        return false;
    }
    return true;
}

}  // namespace engine

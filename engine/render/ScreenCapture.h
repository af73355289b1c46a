#pragma once
// Reading the drawn screen back, for screenshots: ReadScreen fills a texture with the world's frame as it
// is drawn now. The world's SceneRenderer draws it unless another source (a front end with its own
// renderer) is set. Where rendering is off there is no picture: ReadScreen fails with an error text and
// leaves the texture alone. A world service (world.Service<ScreenCapture>()); main thread only.
#include <string>

namespace engine {

class Texture2D;
class World;

class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // Draws (when needed) and reads the frame's pixels from (x, y) into `into`, at its size. False with
    // `error` set when it cannot.
    virtual bool ReadScreen(int x, int y, Texture2D& into, std::string& error) = 0;
};

class ScreenCapture {
public:
    explicit ScreenCapture(World& world) : world_(world) {}

    // Null: the world's SceneRenderer.
    void SetSource(ScreenSource* source) { source_ = source; }
    ScreenSource* source() const { return source_; }

    bool ReadScreen(int x, int y, Texture2D& into, std::string& error);

private:
    World& world_;
    ScreenSource* source_ = nullptr;
};

// The texture as an 8-bit RGBA PNG file's bytes (top row first, as image files keep them).
std::string EncodeToPNG(const Texture2D& texture);

}  // namespace engine

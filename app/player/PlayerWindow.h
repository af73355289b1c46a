#pragma once
// The player's window (--window): an SDL2 window with an OpenGL ES 3 context, portrait and scaled to fit
// the desktop, showing the module's screen with bars where the aspect differs. The mouse acts as a finger
// (press, drag, release; the wheel scrolls, which the camera rig reads as a pinch), the keyboard feeds the
// named keys, and closing the window ends the run. Main thread only; SDL stays inside the .cpp.
#include <memory>
#include <string>

namespace engine {
class Input;
}

namespace companion {

class PlayerWindow {
public:
    // Opens the window for a screen of screenWidth × screenHeight pixels and makes its context current.
    // Null with `error` set when there is no display or no GLES 3 context.
    static std::unique_ptr<PlayerWindow> Open(int screenWidth, int screenHeight, std::string& error);
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // Handles the window's events, feeding `input`; false once the window was closed.
    bool Pump(engine::Input& input);
    int drawableWidth() const;
    int drawableHeight() const;
    void Swap();

private:
    PlayerWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace companion

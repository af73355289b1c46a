/*
 * Opens an SDL window with its OpenGL ES context and turns desktop events into engine input. Open
 * builds the state in Impl step by step, and that object's destructor undoes whatever was reached,
 * so a failed Open needs no cleanup of its own. Each frame the main loop calls Pump to drain the
 * event queue, then draws and calls Swap. Pointer events pass through ToScreen, which depends on
 * the screen size stored by Open and on the window's current size.
 */
#include "app/player/PlayerWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"

namespace companion {

struct PlayerWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int screenWidth = 0, screenHeight = 0;
    // True between a left press and its release; it decides whether motion also drags the finger
    // and whether a release is passed on.
    bool fingerDown = false;

    // The context goes before the window it was created for. Impl exists only once
    // SDL_InitSubSystem has succeeded, so the quit call here balances exactly one init.
    ~Impl() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Window pixels (top-left origin) to screen pixels (bottom-left origin), through the same fit as the
    // picture's.
    engine::Vector2 ToScreen(int x, int y) const {
        int w = 0, h = 0, ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        SDL_GetWindowSize(window, &ww, &wh);
        // Events arrive in window units, while the picture is laid out in drawable pixels; on a
        // high-DPI display a 400-wide window may have 800 pixels, which doubles x.
        const float px = ww > 0 ? static_cast<float>(x) * w / ww : static_cast<float>(x);
        const float py = wh > 0 ? static_cast<float>(y) * h / wh : static_cast<float>(y);
        // The smaller ratio fits the whole screen and the rest becomes bars. For a 1000 × 2000
        // screen in a 600 × 1000 drawable, scale is 0.5, ox 50 and oy 0, so a click at (300, 250)
        // maps to (500, 1500). Points on the bars are not clamped: x = 20 gives -60.
        const float scale =
            std::min(static_cast<float>(w) / screenWidth, static_cast<float>(h) / screenHeight);
        const float ox = (w - screenWidth * scale) / 2, oy = (h - screenHeight * scale) / 2;
        return {(px - ox) / scale, screenHeight - (py - oy) / scale};
    }
};

std::unique_ptr<PlayerWindow> PlayerWindow::Open(int screenWidth, int screenHeight, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    auto out = std::unique_ptr<PlayerWindow>(new PlayerWindow());
    out->impl_ = std::make_unique<Impl>();
    Impl& w = *out->impl_;
    w.screenWidth = screenWidth;
    w.screenHeight = screenHeight;
    // The hint and the attributes below take effect at window or context creation, so they must be
    // set before both.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_DisplayMode desktop{};
    int height = screenHeight, width = screenWidth;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.h > 0) {
        // Shrinks to at most 90% of the desktop and never enlarges: 1080 × 2400 on a 1920 × 1080
        // desktop gets a fit of 0.405, about 437 × 972. If the desktop size is unknown, the full
        // screen size is used.
        const float fit = std::min({1.0f, desktop.h * 0.9f / screenHeight, desktop.w * 0.9f / screenWidth});
        width = static_cast<int>(screenWidth * fit);
        height = static_cast<int>(screenHeight * fit);
    }
    w.window = SDL_CreateWindow("Companion", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w.window) {
        error = std::string("no window: ") + SDL_GetError();
        return nullptr;
    }
    w.context = SDL_GL_CreateContext(w.window);
    if (!w.context) {
        error = std::string("no OpenGL ES 3 context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w.window, w.context);
    SDL_GL_SetSwapInterval(1);
    return out;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
PlayerWindow::~PlayerWindow() = default;

// Asked from SDL on every call, since the window can be resized.
int PlayerWindow::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int PlayerWindow::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

void PlayerWindow::Swap() {
    SDL_GL_SwapWindow(impl_->window);
}

namespace {

// SDL's key names ("A", "F4", "Space", "Return") to the engine's.
std::optional<engine::KeyCode> KeyFrom(SDL_Keycode key) {
    std::string name = SDL_GetKeyName(key);
    if (name.empty()) return std::nullopt;
    if (auto code = engine::KeyCodeFromName(name)) return code;
    if (name == "Return") return engine::KeyCodeFromName("Return");
    // Second try for names that differ only in case: everything lowered except the first letter,
    // so "Left Shift" is looked up as "Left shift".
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!lower.empty()) lower[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0])));
    return engine::KeyCodeFromName(lower);
}

}  // namespace

// A close request does not cut the loop short; events queued behind it still reach the input
// before false is returned.
bool PlayerWindow::Pump(engine::Input& input) {
    Impl& w = *impl_;
    SDL_Event event;
    bool open = true;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    const auto p = w.ToScreen(event.button.x, event.button.y);
                    // One left press feeds both devices, the mouse and finger 0, at the same
                    // point.
                    input.SetMousePosition(p);
                    input.TouchBegin(0, p);
                    input.PressMouseButton(0);
                    w.fingerDown = true;
                }
                break;
            case SDL_MOUSEMOTION: {
                const auto p = w.ToScreen(event.motion.x, event.motion.y);
                input.SetMousePosition(p);
                if (w.fingerDown) input.TouchMove(0, p);
                break;
            }
            case SDL_MOUSEBUTTONUP:
                // Without a press seen here, a release is dropped, so TouchEnd always follows a
                // TouchBegin.
                if (event.button.button == SDL_BUTTON_LEFT && w.fingerDown) {
                    const auto p = w.ToScreen(event.button.x, event.button.y);
                    input.SetMousePosition(p);
                    input.TouchEnd(0, p);
                    input.ReleaseMouseButton(0);
                    w.fingerDown = false;
                }
                break;
            case SDL_MOUSEWHEEL:
                input.Scroll({static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y)});
                break;
            case SDL_KEYDOWN:
                // A held key makes the system send repeated key-downs; only the first counts as a
                // press.
                if (!event.key.repeat) {
                    if (auto code = KeyFrom(event.key.keysym.sym)) input.PressKey(*code);
                }
                break;
            case SDL_KEYUP:
                if (auto code = KeyFrom(event.key.keysym.sym)) input.ReleaseKey(*code);
                break;
            default:
                break;
        }
    }
    return open;
}

}  // namespace companion

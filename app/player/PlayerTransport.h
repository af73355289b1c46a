#pragma once
// The player's text transport. Input: JSON lines, each one of
//     {"object":"GameManager","method":"GetDataFromReact","text":"..."}   a host call
//     {"key":"S"}                                                        a key pressed and released
//     {"touch":"tap","x":540,"y":1200}                                   a tap (pixels, origin bottom-left)
//     {"touch":"drag","from":[x,y],"to":[x,y],"seconds":2}               a drag
//     {"mouse":"click","button":0,"x":540,"y":1200}                      a click (button 0 unless given)
//     {"mouse":"drag","button":1,"from":[x,y],"to":[x,y],"seconds":2}    a drag with a mouse button held
//     {"mouse":"move","x":540,"y":1200}                                  the mouse moved
//     {"mouse":"scroll","y":1}                                           the wheel turned (x too, if given)
//     {"type":"Great"}                                                   text typed into the focused field
//     {"wait":0.5}                                                       the following lines wait 0.5 s
//     # words                                                            a comment, logged as "[script]
//     words"
//     {"screenshot":"lobby.png"}                                         a picture of the screen, as PNG
// A screenshot names a file only (letters, digits, '.', '_', '-', ending in ".png"): where it goes is the
// player's choice, never the input's.
//     {"orientation":"landscape-left"}                                   the device is turned (portrait,
//                                                                        landscape-left, landscape-right,
//                                                                        portrait-upside-down)
// Lines are queued from any thread and applied on the main thread at the start of a frame: host calls go
// to the send function, keys, touches and the mouse to the scripted input. Touches and the mouse are separate
// devices; mouse lines are refused when the device has no mouse (phones, unless the host attaches one). A
// line that is not valid is logged as one error (without quoting it: it may carry a token) and changes
// nothing; blank lines are skipped. Output: one line per event, {"event":"<the text exactly as sent>"}.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class ScriptedInput;
}

namespace companion {

class PlayerTransport {
public:
    using SendFunction = std::function<void(std::string object, std::string method, std::string text)>;
    using ScreenshotFunction = std::function<void(const std::string& fileName)>;

    // Longest input line taken; longer ones are refused.
    static constexpr std::size_t kMaxLineBytes = 1024 * 1024;

    PlayerTransport(SendFunction send, engine::ScriptedInput& input, ScreenshotFunction screenshot = {});

    // Main thread, before the first Apply.
    void SetMousePresent(bool present) { mousePresent_ = present; }
    // For runs faster than real time: a wait whose time is up still holds while `inFlight` reports network
    // operations under way, for at most `capSeconds` of real time (then it ends with a warning).
    void HoldWaitsWhile(std::function<std::size_t()> inFlight, double capSeconds);

    // Any thread.
    void Push(std::string line, bool tooLong = false);
    void Close();  // no more lines will come

    // Main thread, at frame start; frameTime is the frame clock in seconds.
    void Apply(double frameTime);
    // The input is closed, every line applied and the last wait over.
    bool Finished(double frameTime) const;

    static std::string EventLine(std::string_view text);

private:
    struct Line {
        std::string text;
        bool tooLong = false;
        std::size_t number = 0;
    };
    // Empty on success, else the reason the line was refused.
    std::string ApplyLine(std::string_view text, double frameTime);
    // The current wait's time is up, but the network holds it.
    bool HeldByNetwork();

    SendFunction send_;
    engine::ScriptedInput& input_;
    ScreenshotFunction screenshot_;
    mutable std::mutex mutex_;
    std::deque<Line> lines_;
    std::size_t received_ = 0;
    bool closed_ = false;
    bool mousePresent_ = true;
    double resumeAt_ = 0;   // lines wait until the frame clock reaches this
    bool waiting_ = false;  // a wait line is not over yet
    std::function<std::size_t()> inFlight_;
    double holdCapSeconds_ = 0;
    std::optional<std::chrono::steady_clock::time_point> holdingSince_;
};

}  // namespace companion

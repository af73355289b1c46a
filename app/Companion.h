#pragma once
// The module as a host embeds it: one world with the embedded content, the first scene opened, host calls
// queued for the next frame and events delivered to the host's callback. The C API and the desktop player
// are thin layers over this class.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"

namespace engine {
class World;
}

namespace companion {

struct CompanionOptions {
    engine::Settings settings = engine::Settings::Current();
    // Android delivers events to the host; the desktop editor exercises the other paths.
    engine::RuntimePlatform platform = engine::RuntimePlatform::Android;
    // Whether the device has a mouse. Unset: phones (Android, iPhone) have none, every other kind has one.
    std::optional<bool> mouse;
    // Real time (steady clock) or a fixed step per Tick (tests, headless runs as fast as possible).
    bool realTime = true;
    double fixedDelta = 1.0 / 60.0;
    // The built-in scene opened first.
    std::string firstScene = "BootstrapScene";
    // Headless stand-in for the screen: every change of a visible UI text is logged as "[ui] <object>:
    // <text>".
    bool logUiText = false;
    // A recorded room (JSON) that the AR device replays; empty: the device has no AR support.
    std::string arRoom;
    // The microphone: empty for none, "default" for the machine's capture devices, or a simulated device
    // fed by "silence", "tone:HZ[:SECONDS]" or a WAV/OGG file.
    std::string microphone;
    // Sound reaches the machine's output device (when it has one); otherwise the mix is silent.
    bool audioOutput = false;
};

class Companion {
public:
    explicit Companion(CompanionOptions options = {});
    ~Companion();
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    // Thread-safe: queues a host call for the next frame.
    void Send(std::string object, std::string method, std::string text);
    // Receives every event text the module sends to the host, exactly as sent (main thread).
    void SetEventCallback(std::function<void(std::string_view)> callback);
    // Routes the module's log into the host's own (any thread may log).
    void SetLogCallback(std::function<void(engine::LogLevel, std::string_view)> callback);

    // Runs one frame.
    void Tick();
    engine::World& world();
    const CompanionOptions& options() const { return options_; }

private:
    struct Impl;
    CompanionOptions options_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace companion

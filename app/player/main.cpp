// companion-player: the desktop host. Runs the module from its first scene, takes host calls and scripted
// input as JSON lines on standard input (and from --script), writes events to standard output one JSON line
// each and the log to standard error. With --window it shows the module in a window; headless, it draws
// only when a screenshot line asks for a picture.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/Companion.h"
#include "app/player/LineReader.h"
#include "app/player/PlayerTransport.h"
#include "app/player/PlayerWindow.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"
#include "engine/net/NetworkActivity.h"
#include "engine/platform/Application.h"
#include "engine/platform/Screen.h"
#include "engine/render/SceneRenderer.h"

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void RequestStop(int) {
    g_stopRequested = 1;
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader of our standard output that goes away must not end the run.
    std::signal(SIGPIPE, SIG_IGN);
}

void WriteEvent(std::string_view text) {
    std::string line = companion::PlayerTransport::EventLine(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

engine::RuntimePlatform PlatformFromOption(const std::string& name) {
    if (name == "editor") return engine::RuntimePlatform::LinuxEditor;
    if (name == "linux") return engine::RuntimePlatform::LinuxPlayer;
    return engine::RuntimePlatform::Android;
}

bool QueueScriptFile(const std::string& path, companion::PlayerTransport& transport) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::Log::Error("Script " + path + " could not be read");
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool tooLong = line.size() > companion::PlayerTransport::kMaxLineBytes;
        transport.Push(tooLong ? std::string() : std::move(line), tooLong);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) try {
    CLI::App app{"companion-player: runs the companion module with host calls and input from standard input"};
    double seconds = 0;
    long long frames = 0;
    bool fast = false;
    std::string settingsFile;
    std::string platformName = "android";
    std::string scriptFile;
    app.add_option("--seconds", seconds, "Stop after this many seconds of frame time")
        ->check(CLI::PositiveNumber);
    app.add_option("--frames", frames, "Stop after this many frames")->check(CLI::PositiveNumber);
    app.add_flag("--fast", fast, "Fixed steps of 1/60 s without waiting (headless runs)");
    app.add_option("--settings", settingsFile, "Settings file (JSON)")->check(CLI::ExistingFile);
    app.add_option("--platform", platformName, "What the module runs as")
        ->check(CLI::IsMember({"android", "editor", "linux"}));
    double networkWaitCap = 10;
    app.add_option("--network-wait-cap", networkWaitCap,
                   "With --fast: how many seconds of real time a scripted wait may hold on for network "
                   "operations still under way")
        ->check(CLI::NonNegativeNumber);
    bool mouse = false;
    app.add_flag("--mouse", mouse, "The device has a mouse (phones have none unless this is given)");
    app.add_option("--script", scriptFile, "JSON lines played before standard input")
        ->check(CLI::ExistingFile);
    bool windowed = false;
    std::string screenshotDir = ".";
    app.add_flag("--window", windowed, "Show the module in a window (mouse as touch, keyboard as keys)");
    app.add_option("--screenshot-dir", screenshotDir, "Folder for the pictures of screenshot lines")
        ->check(CLI::ExistingDirectory);
    std::string arRoom;
    app.add_option("--ar-room", arRoom, "A recorded room (JSON) that the AR scenes replay")
        ->check(CLI::ExistingFile);
    std::string microphone = "default";
    app.add_option(
           "--microphone", microphone,
           "What the microphone hears: FILE.wav, tone:HZ, silence, or default (the machine's capture device)")
        ->capture_default_str();
    std::string urlOpener = "xdg-open";
    app.add_option("--url-opener", urlOpener,
                   "Program that opens the module's links (mail, web pages); \"none\" opens nothing")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    InstallSignalHandlers();
    engine::Log::AddSink(std::make_shared<engine::StderrLogSink>());

    companion::CompanionOptions options;
    options.settings = engine::Settings::Load(
        settingsFile.empty() ? std::nullopt : std::optional<std::filesystem::path>(settingsFile));
    options.platform = PlatformFromOption(platformName);
    options.realTime = !fast;
    if (mouse) options.mouse = true;
    // No screen here: UI text changes (the loading bar's status line among them) go to the log instead.
    options.logUiText = true;
    options.microphone = microphone;
    options.audioOutput = !fast;  // a run faster than real time has nothing to play to
    options.arRoom = arRoom;
    const double fixedDelta = options.fixedDelta;

    companion::Companion core(std::move(options));
    core.SetEventCallback(WriteEvent);
    // A desktop opens links like a phone would, with the desktop's opener; what it opened is logged.
    if (urlOpener != "none") {
        engine::Application::SetUrlOpener(urlOpener);
        engine::Application::SetUrlLaunching(true);
    }
    engine::World& world = core.world();

    std::unique_ptr<companion::PlayerWindow> window;
    if (windowed) {
        std::string error;
        window = companion::PlayerWindow::Open(engine::Screen::Width(), engine::Screen::Height(), error);
        if (!window || !world.Service<engine::SceneRenderer>().UseCurrentContext()) {
            engine::Log::Error("The window could not be opened: " +
                               (error.empty() ? "no OpenGL ES 3" : error));
            return 1;
        }
    }

    engine::ScriptedInput script;
    companion::PlayerTransport transport(
        [&core](std::string object, std::string method, std::string text) {
            core.Send(std::move(object), std::move(method), std::move(text));
        },
        script,
        [&world, &screenshotDir](const std::string& fileName) {
            const std::string path = (std::filesystem::path(screenshotDir) / fileName).string();
            std::string error;
            if (world.Service<engine::SceneRenderer>().CaptureToPng(path, {}, &error)) {
                engine::Log::Info("Screenshot written to " + path);
            } else {
                engine::Log::Error("Screenshot " + fileName + " not written: " + error);
            }
        });
    transport.SetMousePresent(world.Service<engine::Input>().MousePresent());
    // As fast as possible, scripted time would outrun the loopback peers: its waits hold for the network.
    if (fast) {
        transport.HoldWaitsWhile(
            [&world] { return world.Service<engine::NetworkActivity>().OperationsInFlight(); },
            networkWaitCap);
    }
    if (!scriptFile.empty() && !QueueScriptFile(scriptFile, transport)) return 1;
    // At the end of standard input the run ends, unless a person is typing at a terminal.
    const bool endWithInput = !::isatty(STDIN_FILENO);
    companion::LineReader reader(
        STDIN_FILENO, companion::PlayerTransport::kMaxLineBytes,
        [&transport](std::string line, bool tooLong) { transport.Push(std::move(line), tooLong); },
        [&transport] { transport.Close(); });

    using Clock = std::chrono::steady_clock;
    Clock::time_point nextFrame = Clock::now();
    long long frame = 0;
    while (!g_stopRequested) {
        if (fast) {
            while (!g_stopRequested && !reader.WaitUntilDrained(std::chrono::milliseconds(100))) {
            }
        }
        transport.Apply(world.time().unscaledTime);
        // The scripted input needs this frame's delta before the frame reads its input; in real time the
        // last frame's is the best guess.
        const double delta = fast || frame == 0 ? fixedDelta : world.time().unscaledDeltaTime;
        script.Advance(world.Service<engine::Input>(), static_cast<float>(delta));
        core.Tick();
        ++frame;
        if (window) {
            if (!window->Pump(world.Service<engine::Input>())) break;
            world.Service<engine::SceneRenderer>().Present(window->drawableWidth(), window->drawableHeight());
            window->Swap();
        }

        if (frames > 0 && frame >= frames) break;
        if (seconds > 0 && world.time().unscaledTime >= seconds - 1e-9) break;
        if (endWithInput && transport.Finished(world.time().unscaledTime) && script.Idle()) break;

        if (!fast) {
            const int rate =
                engine::Application::TargetFrameRate() > 0 ? engine::Application::TargetFrameRate() : 60;
            nextFrame +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
            const Clock::time_point now = Clock::now();
            // After a long frame, start pacing afresh instead of racing to catch up.
            if (now > nextFrame + std::chrono::milliseconds(250)) nextFrame = now;
            std::this_thread::sleep_until(nextFrame);
        }
    }
    reader.Stop();
    return 0;
} catch (const std::exception& e) {
    // Nothing escapes main: a failure is reported and is the exit status.
    std::fprintf(stderr, "companion-player: %s\n", e.what());
    return 1;
}

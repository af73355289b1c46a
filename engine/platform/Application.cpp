/*
 * Holds the application's platform, folders, frame rate, URL and pause settings, and hands web and
 * mail links to an external opener program. The static methods read and write one state object,
 * which belongs to the current world or, without one, to the process. Folder paths are worked out
 * on first use and then kept. Opening a URL records it, checks it and, only when launching is
 * enabled, spawns the opener and reaps it on a background thread.
 */
#include "engine/platform/Application.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/core/World.h"
#include "engine/log/Log.h"

extern char** environ;

namespace engine {
namespace {

// Serves lookups in both directions, so values and names must each stay unique; the first match
// wins.
constexpr std::array<std::pair<RuntimePlatform, std::string_view>, 8> kPlatformNames = {{
    {RuntimePlatform::Android, "Android"},
    {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"},
    {RuntimePlatform::OSXPlayer, "OSXPlayer"},
    {RuntimePlatform::LinuxEditor, "LinuxEditor"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::OSXEditor, "OSXEditor"},
}};

struct ApplicationState {
    RuntimePlatform platform = RuntimePlatform::Android;
    std::string persistentDataPath;  // empty: the default, worked out on first use
    std::string streamingAssetsPath;
    int targetFrameRate = -1;
    std::vector<std::string> openedUrls;
    bool urlLaunching = false;
    std::string urlOpener = "xdg-open";
    bool quitRequested = false;
    bool paused = false;
};

// Looked up afresh on each call, so settings made outside a world are not seen inside one, nor the
// reverse.
ApplicationState& State() {
    if (World* world = World::Current()) return world->Service<ApplicationState>();
    static ApplicationState detached;  // outside any world
    return detached;
}

// Tries XDG_DATA_HOME, then HOME, then the temporary folder. Relative values are skipped, since
// they would make the location depend on the working directory.
std::string DefaultPersistentDataPath() {
    namespace fs = std::filesystem;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return (fs::path(xdg) / "companion").string();
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return (fs::path(home) / ".local" / "share" / "companion").string();
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return ((ec ? fs::path("/tmp") : temp) / "companion").string();
}

bool HasLaunchableScheme(std::string_view url) {
    const auto startsWith = [url](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    return startsWith("https://") || startsWith("http://") || startsWith("mailto:");
}

// Reaps the opener so it does not linger as a zombie; the opener itself returns quickly.
void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait before the child has ended, so only EINTR repeats it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Needs at least two arguments, the program and the URL, because the failure message reads both.
// No shell is involved: the URL reaches the program as a single argument.
bool Launch(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow from `arguments`, which outlives the spawn call; the closing null marks
    // the end of the list.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Standard input and output carry the player's host messages and events: the opener gets neither.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches PATH for the program and returns the error number directly instead of setting
    // errno, hence strerror(result) below.
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        Log::Warning("Could not start the URL opener " + arguments[0] + " for " + MaskSecrets(arguments[1]) +
                     ": " + std::strerror(result));
        return false;
    }
    ReapInBackground(pid);
    return true;
}

}  // namespace

std::string_view RuntimePlatformName(RuntimePlatform platform) {
    for (const auto& [value, name] : kPlatformNames) {
        if (value == platform) return name;
    }
    return {};
}

std::optional<RuntimePlatform> RuntimePlatformFromName(std::string_view name) {
    for (const auto& [value, text] : kPlatformNames) {
        if (text == name) return value;
    }
    return std::nullopt;
}

RuntimePlatform Application::Platform() {
    return State().platform;
}

void Application::SetPlatform(RuntimePlatform platform) {
    State().platform = platform;
}

bool Application::IsMobilePlatform() {
    const auto platform = State().platform;
    return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
}

bool Application::IsEditor() {
    const auto platform = State().platform;
    return platform == RuntimePlatform::LinuxEditor || platform == RuntimePlatform::WindowsEditor ||
           platform == RuntimePlatform::OSXEditor;
}

// Only the default folder is created here; a path given to SetPersistentDataPath is returned as it
// stands. If creation fails, the path is still kept and returned, and later calls do not try
// again.
std::string Application::PersistentDataPath() {
    auto& state = State();
    if (state.persistentDataPath.empty()) {
        state.persistentDataPath = DefaultPersistentDataPath();
        std::error_code ec;
        std::filesystem::create_directories(state.persistentDataPath, ec);
        if (ec)
            Log::Warning("Could not create the data folder " + state.persistentDataPath + ": " +
                         ec.message());
    }
    return state.persistentDataPath;
}

// An empty path brings the default back on the next read.
void Application::SetPersistentDataPath(std::string path) {
    State().persistentDataPath = std::move(path);
}

// The working directory is captured on the first read, so changing it afterwards does not move the
// folder.
std::string Application::StreamingAssetsPath() {
    auto& state = State();
    if (state.streamingAssetsPath.empty()) {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        state.streamingAssetsPath = ((ec ? std::filesystem::path(".") : cwd) / "StreamingAssets").string();
    }
    return state.streamingAssetsPath;
}

void Application::SetStreamingAssetsPath(std::string path) {
    State().streamingAssetsPath = std::move(path);
}

int Application::TargetFrameRate() {
    return State().targetFrameRate;
}

void Application::SetTargetFrameRate(int framesPerSecond) {
    // Zero and negative rates are all stored as -1, so readers have one value to test for "no
    // target".
    State().targetFrameRate = framesPerSecond > 0 ? framesPerSecond : -1;
}

void Application::OpenURL(std::string_view url) {
    auto& state = State();
    // Recorded before any check, so OpenedUrls also lists refused URLs and those asked for while
    // launching is off.
    state.openedUrls.emplace_back(url);
    if (!state.urlLaunching) return;
    if (const auto arguments = OpenerArguments(url)) {
        if (Launch(*arguments)) Log::Info("Opened URL with " + arguments->front() + ": " + MaskSecrets(url));
    } else {
        // URLs may carry addresses or keys: log the masked form only.
        Log::Warning("Refused to open URL " + MaskSecrets(url));
    }
}

std::vector<std::string> Application::OpenedUrls() {
    return State().openedUrls;
}

void Application::SetUrlLaunching(bool enabled) {
    State().urlLaunching = enabled;
}

void Application::SetUrlOpener(std::string program) {
    State().urlOpener = std::move(program);
}

std::optional<std::vector<std::string>> Application::OpenerArguments(std::string_view url) {
    // A leading '-' would read as an option of the opener; control characters have no place in a URL.
    if (url.empty() || url.front() == '-' || !HasLaunchableScheme(url)) return std::nullopt;
    for (const char c : url) {
        // As a plain signed char, bytes from 0x80 up would be negative and fall under 0x20,
        // refusing non-ASCII text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
    }
    return std::vector<std::string>{State().urlOpener, std::string(url)};
}

// Only raises a flag; whoever runs the main loop has to poll QuitRequested and stop.
void Application::Quit() {
    State().quitRequested = true;
}

bool Application::QuitRequested() {
    return State().quitRequested;
}

bool Application::IsPaused() {
    return State().paused;
}

void Application::SetPaused(bool paused) {
    State().paused = paused;
}

}  // namespace engine

#pragma once
// The running application: what it runs as, where its folders are, its frame-rate request, URL opening,
// quit and pause. A main-thread facade over the current world's state (each world starts from the defaults).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class RuntimePlatform {
    Android,
    IPhonePlayer,
    LinuxPlayer,
    WindowsPlayer,
    OSXPlayer,
    LinuxEditor,
    WindowsEditor,
    OSXEditor,
};

std::string_view RuntimePlatformName(RuntimePlatform platform);
std::optional<RuntimePlatform> RuntimePlatformFromName(std::string_view name);

class Application {
public:
    // Android unless set: the module is written for the phone, and the player runs as one by default.
    static RuntimePlatform Platform();
    static void SetPlatform(RuntimePlatform platform);
    static bool IsMobilePlatform();  // Android or iPhone
    static bool IsEditor();

    // Writable per-user folder; created on first use. Default: $XDG_DATA_HOME/companion or
    // ~/.local/share/companion, else a folder under the system temporary folder.
    static std::string PersistentDataPath();
    static void SetPersistentDataPath(std::string path);
    // Read-only folder of assets shipped with the app. Default: "StreamingAssets" in the working folder.
    static std::string StreamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);

    static int TargetFrameRate();  // -1: the platform's default pace
    static void SetTargetFrameRate(int framesPerSecond);

    // Every URL is recorded. Only when launching is enabled is the system's opener started, directly with
    // an argument vector (never through a shell), and only for http, https and mailto URLs. What was
    // opened, or that no opener could be started, is logged (keys in the URL masked).
    static void OpenURL(std::string_view url);
    static std::vector<std::string> OpenedUrls();
    static void SetUrlLaunching(bool enabled);      // off by default
    static void SetUrlOpener(std::string program);  // default "xdg-open", looked up on PATH
    // The argument vector that would start the opener, or nothing when the URL must not be launched.
    static std::optional<std::vector<std::string>> OpenerArguments(std::string_view url);

    static void Quit();
    static bool QuitRequested();
    static bool IsPaused();
    static void SetPaused(bool paused);
};

}  // namespace engine

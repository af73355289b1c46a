#pragma once
// Start-up of the module with the embedded content, headless on a fixed step, as the end-to-end tests
// drive it.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/Companion.h"
#include "engine/log/Log.h"

namespace embedded {

inline const char* const kLoaded = "✅ Finished loading and switching scenes.";

// An empty folder under the temp directory, one per test binary process.
inline std::filesystem::path FreshRoot(const std::string& name) {
    auto root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    return root;
}

inline std::filesystem::path ArRoom() {
    return std::filesystem::path(COMPANION_BINARY_DIR) / "content" / "app" / "ar" / "room.json";
}

// The staged embedded content, data and cache under root, no remote content storage.
inline companion::CompanionOptions Options(
    const std::filesystem::path& root,
    engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxEditor) {
    companion::CompanionOptions o;
    o.realTime = false;
    o.platform = platform;
    o.settings.dataFolder = root / "data";
    o.settings.cacheFolder = root / "cache";
    o.settings.embeddedContentFolder = std::filesystem::path(COMPANION_BINARY_DIR) / "content";
    o.settings.contentStorageBase.clear();
    return o;
}

// Runs frames until the start-up has loaded and switched to its first scene; generous budget.
inline bool RunUntilLoaded(engine::ScopedLogCapture& log, const std::function<void()>& frame,
                           int frames = 20000) {
    for (int i = 0; i < frames && !log->Contains(kLoaded); ++i) frame();
    return log->Contains(kLoaded);
}

}  // namespace embedded

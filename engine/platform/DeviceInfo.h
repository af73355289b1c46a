#pragma once
// The device's memory as the module sees it: read from the machine once, overridable for tests and for
// the player's "run as a small phone" mode; the overrides are the current world's. Main thread.
#include <optional>
#include <string_view>

namespace engine {

class DeviceInfo {
public:
    static constexpr int kDefaultGraphicsMemoryMB = 2048;

    static int SystemMemorySize();    // MB: /proc/meminfo MemTotal, else physical pages, else 0
    static int GraphicsMemorySize();  // MB: 2048 unless overridden (no portable way to ask the GPU)
    static void SetSystemMemorySize(int megabytes);
    static void SetGraphicsMemorySize(int megabytes);

    // MemTotal of a /proc/meminfo text, in MB (the file counts kB); nothing when absent or malformed.
    static std::optional<int> ParseMemTotalMB(std::string_view meminfo);
};

}  // namespace engine

/*
 * Answers how much system and graphics memory the device has, in MB. A query takes the override if
 * one is set; the system figure otherwise comes from a measurement that is made on first need and
 * kept beside the overrides. All of this sits in the current world's service, so another world has
 * its own overrides and measures again.
 */
#include "engine/platform/DeviceInfo.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "engine/core/World.h"

namespace engine {
namespace {

struct DeviceState {
    std::optional<int> systemOverride;
    std::optional<int> graphicsOverride;
    // Kept apart from the override, so that setting one neither triggers nor discards a
    // measurement.
    std::optional<int> measuredSystem;  // read once; the machine's memory does not change under us
};

DeviceState& State() {
    if (World* world = World::Current()) return world->Service<DeviceState>();
    static DeviceState detached;  // outside any world
    return detached;
}

int MeasureSystemMemoryMB() {
    std::ifstream file("/proc/meminfo");
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        if (const auto mb = DeviceInfo::ParseMemTotalMB(text.str())) return *mb;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports -1 for a value it cannot give, so both must be positive before they are
    // multiplied.
    if (pages > 0 && pageSize > 0) {
        // Widened before multiplying, as the byte count can exceed a 32-bit long: 4194304 pages of
        // 4096 bytes give 16384 MB.
        const long long mb = static_cast<long long>(pages) * pageSize / (1024 * 1024);
        return mb > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(mb);
    }
    return 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

int DeviceInfo::SystemMemorySize() {
    auto& state = State();
    if (state.systemOverride) return *state.systemOverride;
    if (!state.measuredSystem) state.measuredSystem = MeasureSystemMemoryMB();
    return *state.measuredSystem;
}

int DeviceInfo::GraphicsMemorySize() {
    return State().graphicsOverride.value_or(kDefaultGraphicsMemoryMB);
}

void DeviceInfo::SetSystemMemorySize(int megabytes) {
    State().systemOverride = megabytes;
}

void DeviceInfo::SetGraphicsMemorySize(int megabytes) {
    State().graphicsOverride = megabytes;
}

// Scans line by line for the key at the start of a line and judges the first match alone:
// "MemTotal: 16384256 kB" gives 16384256 / 1024 = 16000, the fraction dropped.
std::optional<int> DeviceInfo::ParseMemTotalMB(std::string_view meminfo) {
    constexpr std::string_view kKey = "MemTotal:";
    size_t lineStart = 0;
    while (lineStart < meminfo.size()) {
        size_t lineEnd = meminfo.find('\n', lineStart);
        // A last line without a newline still counts.
        if (lineEnd == std::string_view::npos) lineEnd = meminfo.size();
        std::string_view line = meminfo.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.substr(0, kKey.size()) != kKey) continue;

        line.remove_prefix(kKey.size());
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        unsigned long long kilobytes = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
        // Covers a missing number as well as one too large for the type.
        if (error != std::errc{} || end == line.data()) return std::nullopt;
        std::string_view unit(end, static_cast<size_t>(line.data() + line.size() - end));
        while (!unit.empty() && IsBlank(unit.front())) unit.remove_prefix(1);
        while (!unit.empty() && (IsBlank(unit.back()) || unit.back() == '\r')) unit.remove_suffix(1);
        if (unit != "kB") return std::nullopt;
        const unsigned long long mb = kilobytes / 1024;
        if (mb > static_cast<unsigned long long>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(mb);
    }
    return std::nullopt;
}

}  // namespace engine

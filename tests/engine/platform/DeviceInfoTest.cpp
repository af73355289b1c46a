/*
 * Checks the memory figures a device reports: a parser that turns meminfo text into whole
 * megabytes, and static getters that return either the machine's values or overrides. The parser
 * test needs only text, while the override test nests two worlds to show that the getters follow
 * whichever world is current.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/DeviceInfo.h"

namespace engine {
namespace {

TEST(DeviceInfo, MemTotalIsReadInMegabytesFromMeminfoText) {
    // Kilobytes are divided by 1024 and rounded down: 16318412 / 1024 is about 15935.9 and gives
    // 15935, and 1023 gives 0. A missing line, a bad number, another unit or an overflow gives no
    // value, which stays distinct from 0.
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"MemTotal:       16318412 kB\nMemFree:         1200000 kB\n", 15935},
        {"MemFree: 1 kB\nMemTotal: 3145728 kB", 3072},
        {"MemTotal:\t2048 kB\r\n", 2},
        {"MemTotal:       1023 kB\n", 0},
        {"MemFree: 100 kB\n", std::nullopt},
        {"MemTotal: lots kB\n", std::nullopt},
        {"MemTotal: 100 MB\n", std::nullopt},
        {"MemTotal: 99999999999999999999999 kB\n", std::nullopt},
        {"XMemTotal: 100 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(DeviceInfo::ParseMemTotalMB(text), expected) << text;
}

TEST(DeviceInfo, OverridesBelongToTheirWorld) {
    World first;
    const int measured = DeviceInfo::SystemMemorySize();
    EXPECT_GT(measured, 0);
    EXPECT_EQ(DeviceInfo::GraphicsMemorySize(), 2048);

    DeviceInfo::SetSystemMemorySize(3072);
    DeviceInfo::SetGraphicsMemorySize(512);
    EXPECT_EQ(DeviceInfo::SystemMemorySize(), 3072);
    EXPECT_EQ(DeviceInfo::GraphicsMemorySize(), 512);
    {
        World second;  // current while it lives: the machine's values
        EXPECT_EQ(DeviceInfo::SystemMemorySize(), measured);
        EXPECT_EQ(DeviceInfo::GraphicsMemorySize(), 2048);
    }
    // With the inner world gone the outer one is current again, its overrides untouched.
    EXPECT_EQ(DeviceInfo::SystemMemorySize(), 3072);
    EXPECT_EQ(DeviceInfo::GraphicsMemorySize(), 512);
}

}  // namespace
}  // namespace engine

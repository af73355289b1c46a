/*
 * Checks how KEY=VALUE text becomes a list of entries, first on strings in memory and then through
 * a file on disk. Both routes must follow the same rules. A missing file is not fatal: it gives no
 * entries and an error naming the path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/EnvFile.h"

namespace engine::data {
namespace {

TEST(EnvFile, LinesFollowTheKeyValueRules) {
    struct Case {
        const char* text;
        EnvEntries expected;
    };
    // The first equals sign splits a line, so later ones belong to the value. Outer blanks go and
    // inner ones stay, a repeated key keeps its last value, and a line without an equals sign is
    // skipped. The byte order mark is a separate literal because the A after it would be read as
    // another hex digit.
    const Case cases[] = {
        {"PLAY_API_KEY=abc", {{"PLAY_API_KEY", "abc"}}},
        {"  USER_TOKEN \t=  tok en  \t", {{"USER_TOKEN", "tok en"}}},
        {"URL=https://h/p?a=1&b=2", {{"URL", "https://h/p?a=1&b=2"}}},
        {"K=1\nK=2", {{"K", "2"}}},
        {"A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"\n   \n\t\nA=1\n\n", {{"A", "1"}}},
        {"no equals sign\nA=1\njust text", {{"A", "1"}}},
        {"EMPTY=\nBLANK=   ", {{"EMPTY", ""}, {"BLANK", ""}}},
        {"=orphan", {{"", "orphan"}}},
        {"\xEF\xBB\xBF"
         "A=1",
         {{"A", "1"}}},
        {"LAST=no newline", {{"LAST", "no newline"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseEnv(c.text), c.expected) << c.text;
}

TEST(EnvFile, MissingFileGivesNoEntriesAndSaysSo) {
    const auto path = std::filesystem::temp_directory_path() / "companion-envfile-test-missing" / ".env";
    const EnvFile file = ReadEnvFile(path);
    EXPECT_FALSE(file.found);
    EXPECT_TRUE(file.entries.empty());
    EXPECT_NE(file.error.find(path.string()), std::string::npos) << file.error;
    EXPECT_FALSE(file.Get("PLAY_API_KEY").has_value());
}

TEST(EnvFile, ExistingFileIsReadWithTheSameRules) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("companion-envfile-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / ".env";
    std::ofstream(path) << "PLAY_API_KEY = k=v \n# note\nUSER_TOKEN=t\n";
    const EnvFile file = ReadEnvFile(path);
    // Removed before the checks, as the contents are already in memory.
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(file.found);
    EXPECT_TRUE(file.error.empty());
    EXPECT_EQ(file.Get("PLAY_API_KEY"), "k=v");
    EXPECT_EQ(file.Get("USER_TOKEN"), "t");
    // The note line has no equals sign and gives no entry.
    EXPECT_EQ(file.entries.size(), 2u);
}

}  // namespace
}  // namespace engine::data

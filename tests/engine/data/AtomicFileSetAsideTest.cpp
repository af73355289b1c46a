/*
 * Checks on the real file system that a file can be moved aside under a new name without
 * overwriting an earlier one, and that reading a file gives all of it or an error naming the path.
 * Each test works in its own temporary folder, named after the process id. The folder is wiped
 * before use and again at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/AtomicFile.h"

namespace engine::data {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AtomicFileSetAside, MovesTheFileToAFreshNameBesideItNeverOverAnother) {
    const fs::path folder = fs::temp_directory_path() / ("companion-aside-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "UserProfileInfo.json";

    std::string error;
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // move.
    std::ofstream(file) << "first";
    const auto first = AtomicFile::SetAside(file, "unreadable", error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(first->parent_path(), folder);
    // A search from position 0 that returns 0 means "starts with"; the varying rest of the name is
    // left open.
    EXPECT_EQ(first->filename().string().rfind("UserProfileInfo.json.unreadable-", 0), 0u);
    EXPECT_EQ(ReadText(*first), "first");

    // Within the same second the name is taken: the second one gets a further name, the first stays.
    std::ofstream(file) << "second";
    const auto second = AtomicFile::SetAside(file, "unreadable", error);
    ASSERT_TRUE(second) << error;
    EXPECT_NE(*second, *first);
    EXPECT_EQ(ReadText(*first), "first");
    EXPECT_EQ(ReadText(*second), "second");

    // The second call has already moved the file away, so nothing is left to set aside.
    EXPECT_FALSE(AtomicFile::SetAside(file, "unreadable", error));
    EXPECT_NE(error.find(file.string()), std::string::npos);
    fs::remove_all(folder);
}

TEST(AtomicFileSetAside, ReadAllGivesTheWholeFileOrAnErrorNamingIt) {
    const fs::path folder = fs::temp_directory_path() / ("companion-readall-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string big(100000, 'x');
    std::ofstream(folder / "big") << big;
    std::string error;
    EXPECT_EQ(AtomicFile::ReadAll(folder / "big", error), big);
    EXPECT_FALSE(AtomicFile::ReadAll(folder / "missing", error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    // A folder does exist, so a mere test for existence would not catch this case.
    fs::create_directories(folder / "dir");
    EXPECT_FALSE(AtomicFile::ReadAll(folder / "dir", error));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace engine::data

/*
 * Checks that replacing a file is all or nothing: readers, failures and killed writers meet either
 * the old contents or the new, never a mixture. Every test gets an empty folder of its own and
 * lists its entries to prove that no temporary file stays behind. The last two tests fork real
 * processes, because the clean-up of leftovers depends on whether the process id in a file's name
 * still belongs to a running writer.
 */
#include "engine/data/AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace engine::data {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFileTest : public ::testing::Test {
protected:
    // The process id keeps parallel runs apart, the counter the tests within one run.
    void SetUp() override {
        static int counter = 0;
        folder = fs::temp_directory_path() /
                 ("atomic_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Sorted because directory_iterator gives no fixed order and the tests compare whole lists.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, CreatesAndReplacesTheWholeFileLeavingNoTemporaryFile) {
    const fs::path file = folder / "characterCustomization.json";
    std::string error;
    ASSERT_TRUE(AtomicFile::Replace(file, std::string(5000, 'a'), error)) << error;
    ASSERT_TRUE(AtomicFile::Replace(file, "{\"id\":\"Default\"}", error)) << error;
    EXPECT_EQ(ReadAll(file), "{\"id\":\"Default\"}");  // nothing of the longer old text remains
    ASSERT_TRUE(AtomicFile::Replace(file, "", error)) << error;
    EXPECT_EQ(ReadAll(file), "");
    EXPECT_EQ(Entries(), std::vector<std::string>{"characterCustomization.json"});
}

TEST_F(AtomicFileTest, AReaderOfTheOldFileKeepsSeeingItWhole) {
    const fs::path file = folder / "profile.json";
    std::string error;
    ASSERT_TRUE(AtomicFile::Replace(file, "old contents", error)) << error;
    // Opened before the second Replace. Writing into the same file would show this reader the new
    // text; putting a new file under the name leaves the opened one intact.
    std::ifstream reader(file, std::ios::binary);
    ASSERT_TRUE(AtomicFile::Replace(file, "new", error)) << error;
    const std::string seen{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
    EXPECT_EQ(seen, "old contents");
    EXPECT_EQ(ReadAll(file), "new");
}

TEST_F(AtomicFileTest, KeepsTheOldFilesPermissions) {
    const fs::path file = folder / "profile.json";
    std::ofstream(file) << "x";
    // Set explicitly, so that the result cannot merely come from the default mode of a new file.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(AtomicFile::Replace(file, "y", error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailuresNameThePathAndLeaveTheOldStateAndNoTemporaryFile) {
    std::string error;
    EXPECT_FALSE(AtomicFile::Replace(folder / "missing" / "file.json", "x", error));
    EXPECT_NE(error.find((folder / "missing" / "file.json").string()), std::string::npos) << error;

    // A folder where the file should be: the rename fails, the folder and its contents stay.
    fs::create_directories(folder / "taken" / "inside");
    error.clear();
    EXPECT_FALSE(AtomicFile::Replace(folder / "taken", "secret-ish contents", error));
    EXPECT_NE(error.find("taken"), std::string::npos);
    EXPECT_EQ(error.find("secret-ish"), std::string::npos);  // never the contents
    EXPECT_TRUE(fs::is_directory(folder / "taken" / "inside"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken"});

    // A path ending in a separator names no file and is refused.
    EXPECT_FALSE(AtomicFile::Replace(folder / "", "x", error));
}

// A writer killed at random moments, mid-write included: the file is always one whole version.
TEST_F(AtomicFileTest, AKilledWriterLeavesTheOldOrTheNewFileNeverATornOne) {
    const fs::path file = folder / "costume.json";
    // The two versions differ in letter and in length, so a cut or mixed file equals neither.
    const std::string a(256 * 1024, 'a');
    const std::string b(192 * 1024, 'b');
    std::string error;
    ASSERT_TRUE(AtomicFile::Replace(file, a, error)) << error;
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        // Must stop here on failure: kill with an id of -1 would signal every process this user
        // may signal.
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string e;
            // Never ends by itself, so the child cannot return into the test framework; only the
            // signal stops it.
            for (int i = 0;; ++i) AtomicFile::Replace(file, i % 2 ? a : b, e);
        }
        // From 3 ms in round 0 to 52 ms in round 7, so the kill hits different points of the
        // writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
        ::kill(child, SIGKILL);
        // Waiting also releases the child's process id; until then the dead child would still be
        // listed as a process.
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string seen = ReadAll(file);
        EXPECT_TRUE(seen == a || seen == b) << "round " << round << ": " << seen.size() << " bytes";
    }
    // What the killed writers left behind goes at the next start, and only that.
    std::ofstream(folder / "notes.1.2.tmp.bak") << "kept";
    // Neither name fits the pattern: the first does not end in .tmp, and this one has no file name
    // before the numbers.
    std::ofstream(folder / ".1.2.tmp") << "kept";
    AtomicFile::SweepStale(folder);
    EXPECT_EQ(Entries(), (std::vector<std::string>{".1.2.tmp", "costume.json", "notes.1.2.tmp.bak"}));
    const std::string seen = ReadAll(file);
    EXPECT_TRUE(seen == a || seen == b);
}

// A leftover is called after its target, then a process id, a further number and .tmp. Each entry
// here varies one part of that.
TEST_F(AtomicFileTest, SweepRemovesOnlyTemporariesOfWritersThatNoLongerRun) {
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    // _exit leaves at once, without running the exit handlers inherited from the test process.
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string deadName = "costume.json." + std::to_string(dead) + ".7.tmp";
    const std::string liveName = "costume.json." + std::to_string(::getppid()) + ".7.tmp";  // still running
    // This process is running, yet a leftover with its own id is removed as well.
    const std::string ownName = "costume.json." + std::to_string(::getpid()) + ".3.tmp";
    for (const std::string& name : {deadName, liveName, ownName, std::string("costume.json"),
                                    std::string("costume.json.tmp"), std::string("other.x.7.tmp")})
        std::ofstream(folder / name) << "x";
    // Fits the pattern with a dead id but is a folder, so it stays.
    fs::create_directory(folder / ("dir." + std::to_string(dead) + ".1.tmp"));

    // Seven entries exist: those with the dead and the own id go, five stay.
    EXPECT_EQ(AtomicFile::SweepStale(folder), 2u);
    std::vector<std::string> kept{"costume.json", "costume.json.tmp", liveName,
                                  "dir." + std::to_string(dead) + ".1.tmp", "other.x.7.tmp"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Entries(), kept);
    EXPECT_EQ(AtomicFile::SweepStale(folder / "missing"), 0u);
}

}  // namespace
}  // namespace engine::data

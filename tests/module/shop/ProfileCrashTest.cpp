// Crash harness for the wallet's profile file: a child process runs the wallet and changes the balance
// as fast as it can (every change is a save); the parent kills it with SIGKILL at a random moment, several
// hundred times. After every kill the file must be a whole profile, never torn or empty, holding a balance
// no lower than the last one seen; the next child must load it as it is (nothing set aside).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/AtomicFile.h"
#include "engine/platform/Application.h"
#include "module/shop/CurrentUserInformation.h"
#include "module/wardrobe/UserProfileData.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 320;

// The child: loads the profile through the wallet, saves once, reports the coins it found, then adds one
// coin per save until it is killed.
[[noreturn]] void RunWallet(int reportFd, const std::filesystem::path& folder) {
    engine::World world;
    engine::Application::SetPersistentDataPath(folder.string());
    auto* wallet = world.CreateGameObject("FittingRoomController")->AddComponent<CurrentUserInformation>();
    for (int frame = 0; frame < 600 && !wallet->UPD; ++frame) world.Step(1.0 / 60);
    if (!wallet->UPD) ::_exit(3);
    const int loaded = wallet->CoinCount;
    wallet->UpdateCurrency(1, 0);
    if (::write(reportFd, &loaded, sizeof loaded) != sizeof loaded) ::_exit(4);
    for (;;) wallet->UpdateCurrency(1, 0);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProfileCrash, KilledMidWriteTheProfileIsAlwaysWholeAndTheLastGoodOneLoads) {
    const fs::path folder =
        fs::temp_directory_path() / ("companion-profile-crash-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path profile = folder / "UserProfileInfo.json";

    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> killAfterMicroseconds(0, 4000);
    int lastSeen = 1500;
    for (int kill = 0; kill < kKills; ++kill) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            RunWallet(report[1], folder);
        }
        ::close(report[1]);
        int loaded = -1;
        pollfd ready{report[0], POLLIN, 0};
        const bool reported =
            ::poll(&ready, 1, 30000) == 1 && ::read(report[0], &loaded, sizeof loaded) == sizeof loaded;
        ::close(report[0]);
        if (reported) std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(reported) << "child " << kill << " did not load the profile (status " << status << ")";
        // The child loaded exactly what the previous one left.
        ASSERT_EQ(loaded, lastSeen) << "kill " << kill;

        const std::string text = ReadText(profile);
        ASSERT_FALSE(text.empty()) << "kill " << kill;
        std::string error;
        const std::optional<UserProfileData> read = UserProfileData::FromFileText(text, error);
        ASSERT_TRUE(read) << "kill " << kill << ": " << error << "\n" << text;
        // At least the save made before the report is in.
        ASSERT_GT(read->CointAmount, lastSeen) << "kill " << kill;
        lastSeen = read->CointAmount;
    }

    // A kill inside a save leaves its temporary file behind: the kills did land mid-write. Nothing else was
    // left or set aside, and the start-up's sweep removes those.
    int unfinished = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        unfinished += entry.path().extension() == engine::data::AtomicFile::kTempSuffix ? 1 : 0;
    }
    RecordProperty("UnfinishedSaves", unfinished);
    EXPECT_GT(unfinished, 0);
    engine::data::AtomicFile::SweepStale(folder);
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path(), profile) << "left behind: " << entry.path().filename();
    }
    fs::remove_all(folder);
}

}  // namespace

/*
 * Pins down the profile file's text and its way to disk and back. The writer's output is compared
 * character for character in both layouts, the parser is fed good and bad text, and the last test
 * joins the two by writing a real file and parsing it into an equal profile. Both directions
 * report failure through an error string owned by the caller.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "module/wardrobe/UserProfileData.h"

namespace {

namespace fs = std::filesystem;

TEST(UserProfileData, ANewProfileFileIsOneLineWithFifteenHundredCoins) {
    EXPECT_EQ(UserProfileData{}.ToFileText(UserProfileData::FileLayout::SingleLine),
              R"({"IdName":"","CointAmount":1500,"GemAmount":0,"CostumeTomato_1":0,"CostumeCat_1":0,)"
              R"("CostumeBrocoli_1":0})");
}

TEST(UserProfileData, SavesAreIndentedOneMemberPerLineInDeclarationOrder) {
    UserProfileData profile;
    profile.CointAmount = 1400;
    profile.GemAmount = 3;
    profile.CostumeCat_1 = 1;
    EXPECT_EQ(profile.ToFileText(UserProfileData::FileLayout::Indented), R"({
    "IdName": "",
    "CointAmount": 1400,
    "GemAmount": 3,
    "CostumeTomato_1": 0,
    "CostumeCat_1": 1,
    "CostumeBrocoli_1": 0
})");
}

TEST(UserProfileData, ReadingMatchesMembersByNameAndKeepsNewProfileValuesForTheRest) {
    struct Case {
        const char* text;
        bool ok;
        int coins, gems, cat;
    };
    // In rows with ok false the three numbers are never compared, because the loop moves on when
    // no profile came back. In the third row 99999999999 is beyond a 32-bit int (at most
    // 2147483647), and gems must stay at the new-profile 0 instead of a wrapped number.
    const Case cases[] = {
        {R"({"CostumeCat_1":1,"GemAmount":7,"CointAmount":20,"Extra":true})", true, 20, 7, 1},
        {R"({"GemAmount":2})", true, 1500, 2, 0},
        {R"({"CointAmount":"lots","GemAmount":99999999999})", true, 1500, 0, 0},  // ill-typed, out of range
        {R"([1,2])", false, 0, 0, 0},
        {R"({"CointAmount":)", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto profile = UserProfileData::FromFileText(c.text, error);
        ASSERT_EQ(profile.has_value(), c.ok);
        // An ill-typed member counts as success here: its row must leave the error empty.
        EXPECT_EQ(error.empty(), c.ok);
        if (!profile) continue;
        EXPECT_EQ(profile->CointAmount, c.coins);
        EXPECT_EQ(profile->GemAmount, c.gems);
        EXPECT_EQ(profile->CostumeCat_1, c.cat);
    }
}

TEST(UserProfileData, TheFileLivesInThePersistentDataFolderAndRoundTrips) {
    engine::World world;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("profile_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    engine::Application::SetPersistentDataPath(folder.string());
    EXPECT_EQ(UserProfileData::FilePath(), folder.string() + "/UserProfileInfo.json");

    UserProfileData profile;
    profile.IdName = "bexo-fan";
    profile.CostumeTomato_1 = 1;
    std::string error;
    ASSERT_TRUE(profile.WriteFile(UserProfileData::FilePath(), UserProfileData::FileLayout::Indented, error))
        << error;
    std::ifstream in(UserProfileData::FilePath());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An empty optional never equals a profile, so this also fails when parsing does.
    EXPECT_EQ(UserProfileData::FromFileText(text, error), profile);

    // The "missing" folder was never created, and WriteFile is expected to fail there, not create
    // it.
    EXPECT_FALSE(profile.WriteFile((folder / "missing/UserProfileInfo.json").string(),
                                   UserProfileData::FileLayout::SingleLine, error));
    EXPECT_NE(error.find("missing/UserProfileInfo.json"), std::string::npos) << error;
    fs::remove_all(folder);
}

}  // namespace

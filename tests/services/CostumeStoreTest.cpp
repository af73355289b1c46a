/*
 * Tests the costume store without a server: what survives closing and reopening its file, whether
 * tokens can be read from that file, which files and tokens it refuses, and that a refused
 * purchase takes no money. Tests that look at a file again first close the store by ending its
 * block.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "services/CostumeStore.h"
#include "tests/services/ServiceTestSupport.h"

namespace costume {
namespace {

// Gives an empty string for a file that cannot be opened, so an absent write-ahead log adds
// nothing.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CostumeStore, ReseedingKeepsTheWalletAndReplacesTheDemoToken) {
    test::ScratchDir dir;
    const std::string path = dir.File("store.db");
    std::int64_t demo = 0;
    {
        CostumeStore store(path);
        demo = store.SeedDemoUser("first-token");
        // Moves the wallet off its starting amount, so that a reseed which reset it would show.
        ASSERT_EQ(store.UpdateWalletBalance(demo, {-100, kCoins}).status, WriteStatus::Ok);
    }
    CostumeStore store(path);
    EXPECT_EQ(store.SeedDemoUser("second-token"), demo);
    EXPECT_EQ(store.FindUserByToken("second-token"), demo);
    EXPECT_EQ(store.FindUserByToken("first-token"), std::nullopt);
    EXPECT_EQ(store.Balances(demo).at(0).currencyValue, kDemoStartingCoins - 100);
    EXPECT_EQ(store.EquippedItems(demo).size(), 1u);
    EXPECT_EQ(store.Catalogue(demo).size(), 10u);
}

TEST(CostumeStore, TokensNeverReachTheFileInTheClear) {
    test::ScratchDir dir;
    const std::string path = dir.File("store.db");
    {
        CostumeStore store(path);
        store.SeedDemoUser("demo-token-in-clear");
        store.AddUser("other", "other-token-in-clear");
    }
    const std::string bytes = ReadAll(path) + ReadAll(path + "-wal");  // the write-ahead log too, if left
    // Without this check, a file that could not be read would pass both searches below.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("demo-token-in-clear"), std::string::npos);
    EXPECT_EQ(bytes.find("other-token-in-clear"), std::string::npos);
}

TEST(CostumeStore, RefusesFilesThatAreNotAStoreAndBadTokens) {
    test::ScratchDir dir;
    const std::string garbage = dir.File("garbage.db");
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the store opens the file.
    std::ofstream(garbage) << "this is not a database, just some text long enough to have a header....";
    EXPECT_THROW(CostumeStore{garbage}, std::runtime_error);
    EXPECT_THROW(CostumeStore{dir.File("missing-folder/store.db")}, std::runtime_error);

    CostumeStore store(":memory:");
    store.SeedDemoUser("shared-token");
    // A token has to lead to one user, so a second user cannot take it. Empty tokens fail with a
    // different exception type, while looking one up just finds nobody.
    EXPECT_THROW(store.AddUser("other", "shared-token"), std::runtime_error);
    EXPECT_THROW(store.AddUser("other", ""), std::invalid_argument);
    EXPECT_THROW(store.SeedDemoUser(""), std::invalid_argument);
    EXPECT_EQ(store.FindUserByToken(""), std::nullopt);
}

TEST(CostumeStore, RefusedPurchaseLeavesWalletAndPurchasesUntouched) {
    CostumeStore store(":memory:");
    const std::int64_t demo = store.SeedDemoUser("token");
    const std::int64_t affordable = kDemoStartingCoins;
    // One coin more than the wallet holds.
    ASSERT_EQ(store.Purchase(demo, {5, affordable + 1, kCoins, 1, 1}).status,
              WriteStatus::InsufficientBalance);
    EXPECT_EQ(store.Balances(demo).at(0).currencyValue, kDemoStartingCoins);
    EXPECT_TRUE(store.PurchasedEquipments(demo).empty());

    // Spending everything is allowed; the wallet then holds exactly zero.
    const auto bought = store.Purchase(demo, {5, affordable, kCoins, 1, 1});
    // Success here also shows that the refused attempt did not leave costume 5 marked as
    // purchased.
    ASSERT_EQ(bought.status, WriteStatus::Ok);
    ASSERT_TRUE(bought.value);
    EXPECT_EQ(bought.value->equipmentId, 5);
    EXPECT_EQ(store.Balances(demo).at(0).currencyValue, 0);
}

}  // namespace
}  // namespace costume

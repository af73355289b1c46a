/*
 * Runs an HTTP costume service end to end: requests go over loopback to a real server, and its
 * answers are checked as JSON. Where an answer alone would prove too little, the tests read the
 * store directly, since fixture and server share one store. Tests of refused writes compare a
 * snapshot taken before with one taken after. The sums expected for the demo user start from a
 * wallet of 1500 coins and 0 gems.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/CostumeServer.h"
#include "services/CostumeStore.h"
#include "tests/services/ServiceTestSupport.h"

namespace costume {
namespace {

using nlohmann::json;
using test::Credentials;
using test::JsonOf;
using test::kKey;
using test::kToken;

const std::string kApi = "/api/bexo-ingame/";
// Costume 4 for 500 coins, which a fresh demo user can pay: 1500 becomes 1000. The refused
// purchase objects further down differ from this body in one member each.
const std::string kPurchaseBody =
    R"({"product_id":4,"currency_value":500,"currency_type_id":1,"status_id":1,"obtained_type_id":2})";
const std::string kEquipBody =
    R"({"character_id":1,"equipment_id":8,"equipment_type_id":1,"equipment_part_id":1})";
const std::string kWalletBody = R"({"currency_value":-10,"currency_type_id":1})";

// Everything a write could change, to show that a refused one changed nothing.
struct Snapshot {
    std::vector<std::pair<std::int64_t, std::int64_t>> balances;
    std::vector<std::int64_t> equipped;
    std::vector<std::int64_t> purchased;
    // Defaulted, so a field added later joins the comparison by itself. The vectors compare in
    // order, so the store must list unchanged rows in the same order each time.
    bool operator==(const Snapshot&) const = default;
};

// Reads the store and not the HTTP endpoints, so the comparison does not depend on the server
// under test.
Snapshot Take(const CostumeStore& store, std::int64_t user) {
    Snapshot s;
    for (const Balance& b : store.Balances(user)) s.balances.emplace_back(b.currencyTypeId, b.currencyValue);
    for (const CostumeEntry& e : store.EquippedItems(user)) s.equipped.push_back(e.equipmentId);
    for (const PurchasedEntry& p : store.PurchasedEquipments(user)) s.purchased.push_back(p.equipmentId);
    return s;
}

class CostumeServerTest : public ::testing::Test {
protected:
    void SetUp() override { Open(":memory:"); }

    // The order matters: the old server goes first because it works on the old store, then the
    // store is replaced and seeded, and only then does a new server start. A test may call this
    // again; demo_ and port_ are refreshed with it.
    void Open(const std::string& path) {
        server_.reset();
        store_ = std::make_unique<CostumeStore>(path);
        demo_ = store_->SeedDemoUser(kToken);
        server_ = std::make_unique<CostumeServer>(*store_, CostumeServer::Settings{kKey});
        // Port 0 lets the system choose a free port, so test runs side by side do not collide;
        // Start returns the one chosen.
        port_ = server_->Start("127.0.0.1", 0);
    }

    // Makes a new client per call and only reads port_, so several threads can use it at once. The
    // Result is false when no HTTP answer came back, which is why tests check it before the
    // status.
    httplib::Result Get(const std::string& endpoint, const httplib::Headers& headers = Credentials()) {
        return test::LoopbackClient(port_).Get((kApi + endpoint).c_str(), headers);
    }
    httplib::Result Post(const std::string& endpoint, const std::string& body,
                         const httplib::Headers& headers = Credentials()) {
        return test::LoopbackClient(port_).Post((kApi + endpoint).c_str(), headers, body, "application/json");
    }
    // Relies on the store listing currency type 1 first; at() throws if the user has no wallet
    // rows.
    std::int64_t Coins() const { return store_->Balances(demo_).at(0).currencyValue; }

    // Declared before server_ so that it is destroyed after it: members go in reverse order, and
    // the server must not outlive the store it uses.
    std::unique_ptr<CostumeStore> store_;
    std::unique_ptr<CostumeServer> server_;
    std::int64_t demo_ = 0;
    int port_ = 0;
};

// A request needs both a known token behind a Bearer scheme and the exact service key. The scheme
// may be in lower case but not left out, and a key one character too long fails like a wrong one.
TEST_F(CostumeServerTest, OnlyAKnownBearerTokenWithTheServiceKeyIsServed) {
    struct Case {
        const char* label;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"no credentials", {}, 401},
        {"token without key", {{"Authorization", "Bearer " + kToken}}, 401},
        {"key without token", {{"SecretKey", kKey}}, 401},
        {"wrong token", Credentials("someone-else", kKey), 401},
        {"wrong key", Credentials(kToken, "wrong-key"), 401},
        {"key with a different length", Credentials(kToken, kKey + "x"), 401},
        {"empty key", Credentials(kToken, ""), 401},
        {"empty bearer token", {{"Authorization", "Bearer "}, {"SecretKey", kKey}}, 401},
        {"other scheme", {{"Authorization", "Token " + kToken}, {"SecretKey", kKey}}, 401},
        {"token without scheme", {{"Authorization", kToken}, {"SecretKey", kKey}}, 401},
        {"right credentials", Credentials(), 200},
        {"scheme in lower case", {{"Authorization", "bearer " + kToken}, {"SecretKey", kKey}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto res = Get("balance", c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // The refusals share one body, so the answer does not tell the caller which half was
        // wrong.
        if (c.status == 401) {
            EXPECT_EQ(JsonOf(res), json::parse(R"({"success":false,"message":"Unauthorized"})"));
        }
    }
}

TEST_F(CostumeServerTest, EveryEndpointRefusesBadCredentialsAndChangesNothing) {
    const Snapshot before = Take(*store_, demo_);
    const httplib::Headers wrongKey = Credentials(kToken, "wrong-key");
    for (const char* endpoint : {"equipments", "balance", "equipped-item", "purchased-equipments"}) {
        SCOPED_TRACE(endpoint);
        const auto res = Get(endpoint, wrongKey);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
    }
    // Each of these bodies would be accepted with the right credentials, so a 401 can come from
    // the headers alone.
    const std::vector<std::pair<std::string, std::string>> posts = {{"equipped-item", kEquipBody},
                                                                    {"update-wallet-balance", kWalletBody},
                                                                    {"equipment-purchase", kPurchaseBody}};
    for (const auto& [endpoint, body] : posts) {
        SCOPED_TRACE(endpoint);
        for (const httplib::Headers& headers :
             {wrongKey, Credentials("unknown-token", kKey), httplib::Headers{}}) {
            const auto res = Post(endpoint, body, headers);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 401);
        }
    }
    EXPECT_EQ(Take(*store_, demo_), before);
}

TEST_F(CostumeServerTest, CatalogueListsTheTenCostumesInTheClientsRecordShape) {
    const auto res = Get("equipments");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const json body = JsonOf(res);
    EXPECT_EQ(body["success"], true);
    EXPECT_TRUE(body["message"].is_string());
    const json& data = body["data"];
    // Has to be an ASSERT: the loop indexes names by position, and an eleventh record would run
    // past its end.
    ASSERT_EQ(data.size(), 10u);
    const std::vector<std::string> names = {"default", "tomato", "brocoli", "cat",   "cowboy",
                                            "knight",  "archer", "wizard",  "ninja", "viking"};
    for (std::size_t i = 0; i < data.size(); ++i) {
        const json& e = data[i];
        // Ids count from 1 while i counts from 0: data[3] must have id 4 and the name "cat". This
        // pins the order of the list too.
        EXPECT_EQ(e["equipment_id"], i + 1);
        EXPECT_EQ(e["equipment_product_id"], i + 1);
        EXPECT_EQ(e["name"], names[i]);
        EXPECT_EQ(e["user_id"], demo_);
        for (const char* member : {"id", "character_id", "equipment_type_id", "equipment_part_id"}) {
            EXPECT_TRUE(e[member].is_number_integer()) << member;
        }
        for (const char* member : {"created_at", "updated_at", "part_name"}) {
            EXPECT_TRUE(e[member].is_string()) << member;
        }
    }
}

TEST_F(CostumeServerTest, DemoUserStartsWithTheDefaultCostumeAndItsWallet) {
    const json balance = JsonOf(Get("balance"));
    // Compares the whole array, so the order of the currencies counts, and currency 2 must be
    // listed although it holds 0.
    EXPECT_EQ(balance["data"], json::parse(R"([{"currency_type_id":1,"currency_value":1500},
                                               {"currency_type_id":2,"currency_value":0}])"));
    const json equipped = JsonOf(Get("equipped-item"));
    EXPECT_EQ(equipped["success"], true);
    ASSERT_EQ(equipped["data"].size(), 1u);
    EXPECT_EQ(equipped["data"][0]["equipment_id"], 1);
    const json purchased = JsonOf(Get("purchased-equipments"));
    EXPECT_EQ(purchased["success"], true);
    // An empty array and not null. The default costume that the user wears does not count as a
    // purchase.
    EXPECT_EQ(purchased["data"], json::array());
}

// Equipping swaps the entry instead of adding one, so the list keeps its length of 1 through both
// posts. The demo user has bought nothing here, so equipping does not ask for a purchase first.
TEST_F(CostumeServerTest, PostedEquippedItemReplacesTheOneThatGetReturns) {
    const auto posted = Post("equipped-item", kEquipBody);
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200);
    EXPECT_EQ(JsonOf(posted)["data"][0]["equipment_id"], 8);

    const json got = JsonOf(Get("equipped-item"));
    ASSERT_EQ(got["data"].size(), 1u);
    const json& entry = got["data"][0];
    EXPECT_EQ(entry["character_id"], 1);
    EXPECT_EQ(entry["equipment_id"], 8);
    // The request carries no product id, name or user id; the server adds them to the record.
    EXPECT_EQ(entry["equipment_product_id"], 8);
    EXPECT_EQ(entry["name"], "wizard");
    EXPECT_EQ(entry["user_id"], demo_);

    // What the module reads back is the client's own record; unknown members are ignored there.
    ASSERT_EQ(Post("equipped-item", R"({"character_id":1,"equipment_id":3,"equipment_type_id":1,)"
                                    R"("equipment_part_id":1,"extra":"ignored"})")
                  ->status,
              200);
    const json again = JsonOf(Get("equipped-item"));
    ASSERT_EQ(again["data"].size(), 1u);
    EXPECT_EQ(again["data"][0]["equipment_id"], 3);
}

TEST_F(CostumeServerTest, PurchaseChargesTheWalletAndIsListedOnce) {
    const auto res = Post("equipment-purchase", kPurchaseBody);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(JsonOf(res)["data"][0]["equipment_id"], 4);
    EXPECT_EQ(Coins(), 1000);

    const json purchased = JsonOf(Get("purchased-equipments"));
    ASSERT_EQ(purchased["data"].size(), 1u);
    EXPECT_EQ(purchased["data"][0]["equipment_id"], 4);
    EXPECT_EQ(purchased["data"][0]["obtained_type_id"], 2);
    EXPECT_EQ(purchased["data"][0]["user_id"], demo_);

    // The first purchase left 1000 coins, enough for another 500, so this 409 comes from the
    // duplicate and not from the balance.
    const auto again = Post("equipment-purchase", kPurchaseBody);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_EQ(JsonOf(again)["message"], "Already purchased");
    EXPECT_EQ(Coins(), 1000);
    EXPECT_EQ(store_->PurchasedEquipments(demo_).size(), 1u);
}

// The steps share one wallet, so their order matters: 1500 + 250 = 1750, then -1750 gives exactly
// 0, which is allowed, then -1 is refused and leaves 0. The last step adds 10 gems and must leave
// the coins alone.
TEST_F(CostumeServerTest, WalletUpdateAddsAndTakesAwayButNeverBelowZero) {
    struct Step {
        const char* body;
        int status;
        std::int64_t coins;
        std::int64_t gems;
    };
    const std::vector<Step> steps = {
        {R"({"currency_value":250,"currency_type_id":1})", 200, 1750, 0},
        {R"({"currency_value":-1750,"currency_type_id":1})", 200, 0, 0},
        {R"({"currency_value":-1,"currency_type_id":1})", 409, 0, 0},
        {R"({"currency_value":10,"currency_type_id":2})", 200, 0, 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.body);
        const auto res = Post("update-wallet-balance", step.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, step.status);
        const auto balances = store_->Balances(demo_);
        EXPECT_EQ(balances.at(0).currencyValue, step.coins);
        EXPECT_EQ(balances.at(1).currencyValue, step.gems);
        if (step.status == 200) {
            // The first entry of the reply is the coin balance even when gems were changed: after
            // the last step it is 0, not 10.
            EXPECT_EQ(JsonOf(res)["data"][0]["currency_value"], step.coins);
        }
    }
}

// One snapshot serves all cases, because none of them may change anything. The two bodies of
// nested brackets, 60000 bytes each, stay below the 64 KiB cap and so reach the parser: the
// balanced one parses but is no object, the unclosed one is not JSON.
TEST_F(CostumeServerTest, RefusedWritesAnswerTheirStatusAndChangeNothing) {
    struct Case {
        const char* endpoint;
        std::string body;
        int status;
        const char* message;
    };
    // Several values sit right at a limit. 2147483648 and -2147483649 are one step outside a
    // signed 32-bit integer and fail as members. 2147483647 passes that check but, added to 1500,
    // leaves the range of a balance, hence 409. Amounts of 1501 are one more than the wallet
    // holds. A price of -5 is refused, whereas a wallet update may be negative. Strings, fractions
    // and booleans are not converted to integers.
    const std::vector<Case> cases = {
        {"equipment-purchase", "{", 400, "Invalid JSON"},
        {"equipment-purchase", "", 400, "Invalid JSON"},
        {"equipment-purchase", "\xff\xfe", 400, "Invalid JSON"},
        {"equipment-purchase", "[1,2]", 400, "Body must be a JSON object"},
        {"equipment-purchase",
         R"({"product_id":4,"currency_value":500,"currency_type_id":1,"obtained_type_id":2})", 400,
         "Missing or invalid member: status_id"},
        {"equipment-purchase",
         R"({"product_id":"4","currency_value":500,"currency_type_id":1,"status_id":1,"obtained_type_id":2})",
         400, "Missing or invalid member: product_id"},
        {"equipment-purchase",
         R"({"product_id":4,"currency_value":1.5,"currency_type_id":1,"status_id":1,"obtained_type_id":2})",
         400, "Missing or invalid member: currency_value"},
        {"equipment-purchase",
         R"({"product_id":4,"currency_value":2147483648,"currency_type_id":1,"status_id":1,"obtained_type_id":2})",
         400, "Missing or invalid member: currency_value"},
        {"equipment-purchase",
         R"({"product_id":99,"currency_value":500,"currency_type_id":1,"status_id":1,"obtained_type_id":2})",
         404, "Unknown equipment"},
        {"equipment-purchase",
         R"({"product_id":4,"currency_value":500,"currency_type_id":3,"status_id":1,"obtained_type_id":2})",
         400, "Unknown currency type"},
        {"equipment-purchase",
         R"({"product_id":4,"currency_value":-5,"currency_type_id":1,"status_id":1,"obtained_type_id":2})",
         400, "Invalid amount"},
        {"equipment-purchase",
         R"({"product_id":4,"currency_value":1501,"currency_type_id":1,"status_id":1,"obtained_type_id":2})",
         409, "Insufficient balance"},
        {"equipped-item",
         R"({"character_id":1,"equipment_id":99,"equipment_type_id":1,"equipment_part_id":1})", 404,
         "Unknown equipment"},
        {"equipped-item",
         R"({"character_id":1,"equipment_id":true,"equipment_type_id":1,"equipment_part_id":1})", 400,
         "Missing or invalid member: equipment_id"},
        {"equipped-item", "null", 400, "Body must be a JSON object"},
        {"equipped-item", std::string(30000, '[') + std::string(30000, ']'), 400,
         "Body must be a JSON object"},
        {"equipped-item", std::string(60000, '['), 400, "Invalid JSON"},
        {"update-wallet-balance", R"({"currency_value":-1501,"currency_type_id":1})", 409,
         "Insufficient balance"},
        {"update-wallet-balance", R"({"currency_value":2147483647,"currency_type_id":1})", 409,
         "Balance out of range"},
        {"update-wallet-balance", R"({"currency_value":10,"currency_type_id":0})", 400,
         "Unknown currency type"},
        {"update-wallet-balance", R"({"currency_value":-2147483649,"currency_type_id":1})", 400,
         "Missing or invalid member: currency_value"},
    };
    const Snapshot before = Take(*store_, demo_);
    for (const Case& c : cases) {
        // Cuts the body to 80 characters so that a failure does not print 60000 brackets.
        SCOPED_TRACE(std::string(c.endpoint) + " " + c.body.substr(0, 80));
        const auto res = Post(c.endpoint, c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        const json body = JsonOf(res);
        EXPECT_EQ(body["success"], false);
        EXPECT_EQ(body["message"], c.message);
    }
    EXPECT_EQ(Take(*store_, demo_), before);
}

// Requests turned away for their size, path or method must answer with the same two members as the
// endpoints' own errors, so a client can read both alike.
TEST_F(CostumeServerTest, LibraryAnswersKeepTheJsonShape) {
    struct Case {
        const char* label;
        httplib::Result res;
        int status;
        const char* message;
    };
    // A plain array, because httplib::Result can be moved but not copied, and a vector would copy
    // from its braced list. The requests are sent while the array is filled, before the loop
    // starts.
    Case cases[] = {
        {"body over the cap", Post("equipment-purchase", std::string(64 * 1024 + 1, ' ')), 413,
         "Payload too large"},
        {"unknown path", Get("wardrobe"), 404, "Not found"},
        {"GET on a POST endpoint", Get("equipment-purchase"), 405, "Method not allowed"},
        {"POST on a GET endpoint", Post("balance", "{}"), 405, "Method not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.res);
        EXPECT_EQ(c.res->status, c.status);
        EXPECT_EQ(JsonOf(c.res), json({{"success", false}, {"message", c.message}}));
    }
    // A body just under the cap is read and judged on its content.
    const auto underCap = Post("equipment-purchase", std::string(64 * 1024 - 2, ' ') + "{}");
    ASSERT_TRUE(underCap);
    // 65534 spaces and two braces make 65536 bytes, one fewer than the body refused above. JSON
    // allows leading spaces, so this parses as an empty object and gets 400 for its content, not
    // 413.
    EXPECT_EQ(underCap->status, 400);
}

TEST_F(CostumeServerTest, UsersSeeOnlyTheirOwnData) {
    const std::string otherToken = "other-user-token";
    const std::int64_t other = store_->AddUser("other", otherToken);
    const httplib::Headers otherCredentials = Credentials(otherToken, kKey);

    ASSERT_EQ(Post("equipped-item", kEquipBody, otherCredentials)->status, 200);
    // A new user has no coins, so the price here is 0, which counts as a valid amount.
    ASSERT_EQ(
        Post("equipment-purchase",
             R"({"product_id":2,"currency_value":0,"currency_type_id":1,"status_id":1,"obtained_type_id":1})",
             otherCredentials)
            ->status,
        200);
    EXPECT_EQ(Post("equipment-purchase", kPurchaseBody, otherCredentials)->status, 409);  // empty wallet

    const json otherEquipped = JsonOf(Get("equipped-item", otherCredentials));
    ASSERT_EQ(otherEquipped["data"].size(), 1u);
    EXPECT_EQ(otherEquipped["data"][0]["equipment_id"], 8);
    EXPECT_EQ(otherEquipped["data"][0]["user_id"], other);

    const json demoEquipped = JsonOf(Get("equipped-item"));
    ASSERT_EQ(demoEquipped["data"].size(), 1u);
    EXPECT_EQ(demoEquipped["data"][0]["equipment_id"], 1);
    EXPECT_EQ(JsonOf(Get("purchased-equipments"))["data"], json::array());
    EXPECT_EQ(Coins(), 1500);
}

// If two updates read the same balance and each wrote it back plus 1, one would be lost. Four
// threads with 10 requests each must end at exactly 1500 + 40 = 1540.
TEST_F(CostumeServerTest, ConcurrentWalletUpdatesAreAllApplied) {
    constexpr int kThreads = 4;
    constexpr int kRequestsEach = 10;
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRequestsEach; ++i) {
                const auto res =
                    Post("update-wallet-balance", R"({"currency_value":1,"currency_type_id":1})");
                if (res && res->status == 200) ++ok;
            }
        });
    }
    // The threads use locals of this test by reference, so they must end before the counter is
    // judged and the test returns.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ok.load(), kThreads * kRequestsEach);
    EXPECT_EQ(Coins(), 1500 + kThreads * kRequestsEach);
}

TEST_F(CostumeServerTest, WritesSurviveAReopenOfTheSameFile) {
    test::ScratchDir dir;
    const std::string path = dir.File("costumes.db");
    Open(path);
    ASSERT_EQ(Post("equipped-item", kEquipBody)->status, 200);
    ASSERT_EQ(Post("equipment-purchase", kPurchaseBody)->status, 200);
    ASSERT_EQ(Post("update-wallet-balance", kWalletBody)->status, 200);

    Open(path);  // a new store and server on the same file; the demo user is seeded again
    const json equipped = JsonOf(Get("equipped-item"));
    ASSERT_EQ(equipped["data"].size(), 1u);
    EXPECT_EQ(equipped["data"][0]["equipment_id"], 8);
    const json purchased = JsonOf(Get("purchased-equipments"));
    ASSERT_EQ(purchased["data"].size(), 1u);
    EXPECT_EQ(purchased["data"][0]["equipment_id"], 4);
    // 990 is left. Seeding the demo user again must not put the wallet back to 1500.
    EXPECT_EQ(JsonOf(Get("balance"))["data"][0]["currency_value"], 1500 - 500 - 10);
    EXPECT_EQ(JsonOf(Get("equipments"))["data"].size(), 10u);
}

TEST_F(CostumeServerTest, StoppedServerRefusesConnectionsAndCanStartAgain) {
    EXPECT_THROW(server_->Start("127.0.0.1", 0), std::logic_error);
    // Settings left at their defaults are refused by the constructor. The extra parentheses keep
    // the macro from splitting its argument at the comma inside the braces.
    EXPECT_THROW((CostumeServer{*store_, CostumeServer::Settings{}}), std::invalid_argument);
    {
        // A second server on the same store can be built; it fails when it tries to bind the port
        // that is in use.
        CostumeServer rival(*store_, CostumeServer::Settings{kKey});
        EXPECT_THROW(rival.Start("127.0.0.1", port_), std::runtime_error);  // port taken
    }
    server_->Stop();
    EXPECT_FALSE(server_->IsRunning());
    EXPECT_FALSE(Get("balance"));

    // Port 0 may give another number this time, so port_ has to be set again or Get would call the
    // old port, where nobody answers.
    port_ = server_->Start("127.0.0.1", 0);
    EXPECT_TRUE(server_->IsRunning());
    const auto res = Get("balance");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

}  // namespace
}  // namespace costume

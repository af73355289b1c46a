/*
 * Checks the feedback endpoint at two levels. The fixture tests call Handle directly and compare
 * the reply's status and JSON with the rows that reached the store. The route tests plug the
 * endpoint's route into a costume server, post over loopback HTTP and look at the status, the
 * stored count and the log lines. Declaration order matters throughout: stores come before the
 * endpoint that writes to them, and the endpoint before the server that calls it, so the users are
 * destroyed first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/CostumeServer.h"
#include "services/CostumeStore.h"
#include "services/FeedbackEndpoint.h"
#include "services/FeedbackStore.h"
#include "tests/services/ServiceTestSupport.h"

namespace costume {
namespace {

using nlohmann::json;

const std::string kFeedbackKey = "test-feedback-key";
const std::string kGreat = R"({"ipAddress":"192.168.1.20","rating":"3","message":"Great"})";

class FeedbackEndpointTest : public ::testing::Test {
protected:
    // Must stay above endpoint, which is built from it. The tests read back through store what
    // endpoint wrote, so both work on the same object.
    FeedbackStore store{":memory:"};
    FeedbackEndpoint endpoint{store, {kFeedbackKey, 1024}};
};

TEST_F(FeedbackEndpointTest, AnAcceptedPostStoresRatingMessageAndAddress) {
    const FeedbackReply reply = endpoint.Handle(kFeedbackKey, kGreat);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(json::parse(reply.body)["success"], true);
    const std::vector<FeedbackEntry> rows = store.All();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ipAddress, "192.168.1.20");
    EXPECT_EQ(rows[0].rating, "3");
    EXPECT_EQ(rows[0].message, "Great");
    EXPECT_FALSE(rows[0].receivedAt.empty());
}

TEST_F(FeedbackEndpointTest, QuotesLineBreaksAndEmptyTextsArriveAsSent) {
    // In the raw string, \" and \n are JSON escapes, so the parser turns them into a quote and a
    // line break. The expected C++ literal below holds those decoded characters.
    ASSERT_EQ(
        endpoint.Handle(kFeedbackKey, R"({"ipAddress":"","rating":"0","message":"say \"hi\"\nbye"})").status,
        200);
    // Asserted, not expected, because the next lines index row 0.
    ASSERT_EQ(store.Count(), 1u);
    EXPECT_EQ(store.All()[0].message, "say \"hi\"\nbye");
    EXPECT_EQ(store.All()[0].rating, "0");
    EXPECT_EQ(store.All()[0].ipAddress, "");
}

TEST_F(FeedbackEndpointTest, RefusedPostsStoreNothing) {
    struct Case {
        const char* what;
        // nullopt stands for a request without a key, which is a different input from an empty
        // key. Both must give 401.
        std::optional<std::string> key;
        std::string body;
        int status;
    };
    // The key is judged before the body: "nope" with "not json" expects 401, not 400. The
    // oversized case carries 1100 filler characters against the fixture's limit of 1024.
    const std::vector<Case> cases = {
        {"no key", std::nullopt, kGreat, 401},
        {"empty key", std::string(), kGreat, 401},
        {"wrong key", std::string("test-feedback-kez"), kGreat, 401},
        {"key with a prefix only", std::string("test-feedback"), kGreat, 401},
        {"wrong key, bad body", std::string("nope"), "not json", 401},
        {"too large", kFeedbackKey,
         R"({"ipAddress":"","rating":"1","message":")" + std::string(1100, 'x') + "\"}", 413},
        {"not json", kFeedbackKey, "{\"ipAddress\":", 400},
        {"not an object", kFeedbackKey, "[1,2]", 400},
        {"member missing", kFeedbackKey, R"({"ipAddress":"1.2.3.4","rating":"3"})", 400},
        {"number rating", kFeedbackKey, R"({"ipAddress":"","rating":3,"message":""})", 400},
        {"rating out of range", kFeedbackKey, R"({"ipAddress":"","rating":"6","message":""})", 400},
        {"rating not a number", kFeedbackKey, R"({"ipAddress":"","rating":"3a","message":""})", 400},
        {"invalid UTF-8", kFeedbackKey, "{\"ipAddress\":\"\",\"rating\":\"1\",\"message\":\"\xff\"}", 400},
    };
    for (const Case& c : cases) {
        // A view into the case's own string, which outlives the call to Handle.
        std::optional<std::string_view> key;
        if (c.key) key = *c.key;
        const FeedbackReply reply = endpoint.Handle(key, c.body);
        EXPECT_EQ(reply.status, c.status) << c.what;
        const json body = json::parse(reply.body, nullptr, false);
        // The default of true makes a reply without "success" fail here instead of passing
        // unnoticed.
        EXPECT_EQ(body.value("success", true), false) << c.what;
        // Neither the key nor the body is echoed.
        EXPECT_EQ(reply.body.find("feedback-k"), std::string::npos) << c.what;
    }
    // The cases share one store, so a single count after the loop covers them together.
    EXPECT_EQ(store.Count(), 0u);
}

TEST(FeedbackEndpoint, AnEmptyKeyIsRefusedAtConstruction) {
    FeedbackStore store(":memory:");
    EXPECT_THROW(FeedbackEndpoint(store, {""}), std::invalid_argument);
}

// The route in the costume service: same store file as the costume tables, its own key.
TEST(FeedbackRoute, TheCostumeServiceServesTheFeedbackPostWithItsOwnKey) {
    // Declared first so that the folder is removed last, after both stores in it are destroyed.
    test::ScratchDir dir;
    CostumeStore costumes(dir.File("service.db"));
    FeedbackStore feedback(dir.File("service.db"));
    const FeedbackEndpoint endpoint(feedback, {kFeedbackKey});
    std::vector<std::string> lines;
    std::mutex linesMutex;
    CostumeServer::Settings settings{test::kKey};
    settings.routes.push_back(endpoint.Route());
    settings.log = [&](const std::string& line) {
        // The callback can run on a server thread while the test owns the vector, hence the lock.
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    };
    CostumeServer server(costumes, settings);
    // Port 0 lets the system pick a free port; the returned number is the one the client must use.
    const int port = server.Start("127.0.0.1", 0);
    auto client = test::LoopbackClient(port);

    const auto ok =
        client.Post(FeedbackEndpoint::kPath, {{"SecretKey", kFeedbackKey}}, kGreat, "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << ok->body;
    // The costume service's key is not the feedback key.
    const auto wrong =
        client.Post(FeedbackEndpoint::kPath, {{"SecretKey", test::kKey}}, kGreat, "application/json");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_EQ(test::JsonOf(wrong)["success"], false);
    // Stopped before the count and the log are examined, so that no request is still being
    // handled.
    server.Stop();

    EXPECT_EQ(feedback.Count(), 1u);
    std::lock_guard lock(linesMutex);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(kFeedbackKey), std::string::npos) << line;
        EXPECT_EQ(line.find("Great"), std::string::npos) << line;
    }
}

TEST(FeedbackRoute, WithoutAnEndpointThePathIsUnknown) {
    CostumeStore costumes(":memory:");
    CostumeServer server(costumes, CostumeServer::Settings{test::kKey});
    const int port = server.Start("127.0.0.1", 0);
    const auto res = test::LoopbackClient(port).Post(FeedbackEndpoint::kPath, {{"SecretKey", kFeedbackKey}},
                                                     kGreat, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

}  // namespace
}  // namespace costume

/*
 * Follows the feedback form from the choice of stars to the posted request, and checks what the
 * peer received, what the form shows afterwards and what was logged. The fixture builds the panel,
 * five stars and the confirmation panel around a RatingSystem and writes the key to a .env file in
 * a temporary folder. Open then points the settings at a peer and shows the panel, so a different
 * .env has to be written before that call. A request completes while the world is stepped, and
 * StepUntil takes the confirmation panel as the sign that it is over.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/platform/HostAddresses.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "module/ui/RatingSystem.h"
#include "module/ui/feedback_Controller.h"
#include "services/CostumeServer.h"
#include "services/CostumeStore.h"
#include "services/FeedbackEndpoint.h"
#include "services/FeedbackStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/RawCaptureServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::RawCaptureServer;

// One value for the .env file, the header check and the reference service, so that TearDown can
// search the whole log for it.
const std::string kFeedbackKey = "fb-key-91c2e0d7";

class RatingSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = engine::Settings::Current();
        folder =
            fs::temp_directory_path() / ("rating-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        WriteEnv("PLAY_API_KEY=" + kFeedbackKey + "\n");

        engine::GameObject* main = world.CreateGameObject("MainController");
        panels = main->AddComponent<feedback_Controller>();
        panel = world.CreateGameObject("FeedbackPanel");
        confirm = world.CreateGameObject("ConfirmPanel");
        confirm->SetActive(false);
        panels->Feedback_UI = panel;
        panels->Confirm_UI = confirm;
        // Hidden before RatingSystem is added, so that its Start waits until Open has set the
        // address and the key file.
        panel->SetActive(false);

        // Lit tells the two textures apart by their address, so a single pixel each is enough.
        rated = std::make_unique<engine::Texture2D>(1, 1);
        notRated = std::make_unique<engine::Texture2D>(1, 1);
        rating = panel->AddComponent<RatingSystem>();
        for (int i = 0; i < 5; ++i) {
            engine::GameObject* star = world.CreateGameObject("Star" + std::to_string(i + 1));
            star->transform()->SetParent(panel->transform());
            auto* image = star->AddComponent<engine::Image>();
            image->sprite = notRated.get();
            rating->Stars.emplace_back(image);
        }
        rating->RatedStar = rated.get();
        rating->NotRatedStar = notRated.get();
        engine::GameObject* text = world.CreateGameObject("Feedback_Text");
        text->transform()->SetParent(panel->transform());
        field = text->AddComponent<engine::InputField>();
        rating->Feedback_Text = field;
        rating->ConfirmPanel = confirm;
    }

    void TearDown() override {
        // Holds for every test of this fixture: whatever the test did, the key must not show up in
        // a log line.
        for (const std::string& line : log->Texts())
            EXPECT_EQ(line.find(kFeedbackKey), std::string::npos) << line;
        engine::Settings::SetCurrent(saved);
        fs::remove_all(folder);
    }

    // Replaces the whole file, so a second call before Open leaves nothing of the key that SetUp
    // wrote.
    void WriteEnv(const std::string& text) { std::ofstream(folder / ".env") << text; }

    // Points the feedback base URL at a peer and opens the panel (its Start reads the address and the key).
    void Open(const std::string& baseUrl) {
        engine::Settings settings = saved;
        settings.feedbackBaseUrl = baseUrl;
        settings.readOnlyAssetFolder = folder;
        engine::Settings::SetCurrent(settings);
        panels->OpenFeedback();
        // Lets the newly shown panel run its Start before the test touches the form.
        world.StepFrames(2);
    }

    // Bounded by real time and not by frames, since the answer comes from a server outside the
    // world's clock. It returns false at the limit, so callers wrap it in ASSERT_TRUE.
    bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the first step: if it already holds, no frame passes.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world.Step(1.0 / 60.0);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::vector<bool> Lit() const {
        std::vector<bool> lit;
        for (const auto& star : rating->Stars) lit.push_back(star->sprite.get() == rated.get());
        return lit;
    }

    // Takes the first IPv4 address in the order HostAddresses lists them, or an empty text if
    // there is none.
    static std::string FirstIPv4() {
        for (const auto& a : engine::HostAddresses())
            if (a.family == engine::AddressFamily::IPv4) return a.text;
        return {};
    }

    // The body of the one request the peer got, as JSON.
    static engine::data::Json BodyOf(const RawCaptureServer& peer) {
        const auto requests = peer.Requests();
        // An ASSERT cannot be used in a function that returns a value, so the count is only
        // recorded as a failure and the empty list is handled separately before front() is called.
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty()) return {};
        return *engine::data::ParseJson(requests.front().body).value;
    }

    engine::ScopedLogCapture log;
    engine::Settings saved;
    fs::path folder;
    engine::World world;
    feedback_Controller* panels = nullptr;
    RatingSystem* rating = nullptr;
    engine::InputField* field = nullptr;
    engine::GameObject* panel = nullptr;
    engine::GameObject* confirm = nullptr;
    std::unique_ptr<engine::Texture2D> rated, notRated;
};

TEST_F(RatingSystemTest, ThreeStarsAndGreatArePostedInOrderWithBothHeadersThenTheFormResets) {
    RawCaptureServer peer(R"({"success":true})");
    Open(peer.BaseUrl());
    // Without this, a machine with no IPv4 address would compare two empty texts below and pass.
    ASSERT_FALSE(rating->ipAddress.empty());
    EXPECT_EQ(rating->ipAddress, FirstIPv4());

    rating->RatingStar(3);
    EXPECT_EQ(Lit(), (std::vector<bool>{true, true, true, false, false}));
    field->setText("Great");
    world.StepFrames(1);
    rating->sendRatingToServer();
    ASSERT_TRUE(StepUntil([&] { return confirm->activeSelf(); }));

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /api/bexo/play/feedback HTTP/1.1");
    // Compared as text and not as parsed JSON, because the order of the keys counts and the rating
    // has to go out as the string "3".
    EXPECT_EQ(requests[0].body,
              R"({"ipAddress":")" + rating->ipAddress + R"(","rating":"3","message":"Great"})");
    const auto& headers = requests[0].headerLines;
    // Returns the position of a header line. The two ASSERTs prove that both lines are there, and
    // the positions can then be compared for their order.
    const auto at = [&](const std::string& line) { return std::find(headers.begin(), headers.end(), line); };
    ASSERT_NE(at("Content-Type: application/json"), headers.end());
    ASSERT_NE(at("SecretKey: " + kFeedbackKey), headers.end());
    EXPECT_LT(at("Content-Type: application/json"), at("SecretKey: " + kFeedbackKey));

    // After a send the form goes back to five lit stars and a score of 5, not to the 0 it has
    // before a first choice.
    EXPECT_EQ(rating->currentScore, 5);
    EXPECT_EQ(Lit(), std::vector<bool>(5, true));
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(confirm->activeSelf());
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 0u);

    panels->CloseConfirmForm();
    EXPECT_FALSE(confirm->activeSelf());
}

TEST_F(RatingSystemTest, ASendWithoutChoosingRatesZeroAndAnEmptyMessageIsAnEmptyText) {
    RawCaptureServer peer(R"({"success":true})");
    Open(peer.BaseUrl());
    // Sent straight after opening: the score is still 0 because neither RatingStar nor the reset
    // after a send has run.
    rating->sendRatingToServer();
    ASSERT_TRUE(StepUntil([&] { return confirm->activeSelf(); }));
    const auto body = BodyOf(peer);
    EXPECT_EQ(body["rating"], "0");
    EXPECT_EQ(body["message"], "");
}

TEST_F(RatingSystemTest, QuotesAndLineBreaksAreEscapedInsideTheMessage) {
    RawCaptureServer peer(R"({"success":true})");
    Open(peer.BaseUrl());
    rating->RatingStar(2);
    field->setText("say \"hi\"\nthen\\bye");
    world.StepFrames(1);
    rating->sendRatingToServer();
    ASSERT_TRUE(StepUntil([&] { return confirm->activeSelf(); }));
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The expected text is a raw string, so its backslashes are the ones in the request: the
    // quote, the line break and the backslash each travel as two characters.
    EXPECT_NE(requests[0].body.find(R"("message":"say \"hi\"\nthen\\bye")"), std::string::npos)
        << requests[0].body;
    // Parsing the body has to give back the exact text that was typed.
    EXPECT_EQ(BodyOf(peer)["message"], "say \"hi\"\nthen\\bye");
}

TEST_F(RatingSystemTest, AnAnswerWithStatus500IsLoggedAndTheSameConfirmationShown) {
    testing_support::LoopbackHttpServer peer([](httplib::Server& s) {
        s.Post("/api/bexo/play/feedback", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("{}", "application/json");
        });
    });
    Open(peer.BaseUrl());
    rating->RatingStar(4);
    rating->sendRatingToServer();
    ASSERT_TRUE(StepUntil([&] { return confirm->activeSelf(); }));
    const auto errors = log->Lines();
    const auto error = std::find_if(errors.begin(), errors.end(), [](const engine::LogLine& l) {
        return l.level == engine::LogLevel::Error && l.text.rfind("Error: ", 0) == 0;
    });
    ASSERT_NE(error, errors.end());
    EXPECT_NE(error->text.find("500"), std::string::npos) << error->text;
    // The form closes and resets as it does after a success; the log is where the two cases
    // differ.
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(rating->currentScore, 5);
}

TEST_F(RatingSystemTest, WithoutAKeyNothingIsSentAndTheFormStaysOpen) {
    // Overwrites the key before Open, as the panel's Start is what reads the file.
    WriteEnv("OTHER=1\n");
    RawCaptureServer peer(R"({"success":true})");
    Open(peer.BaseUrl());
    rating->RatingStar(2);
    field->setText("kept");
    world.StepFrames(1);
    rating->sendRatingToServer();
    // A send that is held back gives no signal to wait for, so thirty frames pass before the
    // peer's count is read.
    world.StepFrames(30);
    EXPECT_EQ(peer.Count(), 0u);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(confirm->activeSelf());
    // Rating and message are kept, so the input is not lost when nothing could be sent.
    EXPECT_EQ(rating->currentScore, 2);
    EXPECT_EQ(field->text(), "kept");
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
}

TEST_F(RatingSystemTest, TheFirstStarIsNeverUnlit) {
    // No request is sent in this test, so nothing has to listen at the address.
    Open("http://127.0.0.1:9");
    rating->RatingStar(4);
    rating->RatingStar(1);
    // Going from 4 down to 1 turns stars 2 to 4 off again and leaves the first one lit, as the
    // lowest choice is one star.
    EXPECT_EQ(Lit(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(rating->currentScore, 1);
    rating->ResetRating();
    EXPECT_EQ(Lit(), (std::vector<bool>{true, false, false, false, false}));
}

// The reference service on loopback: a post with its key is stored, one with another key is refused and
// nothing is kept.
TEST_F(RatingSystemTest, TheReferenceServiceStoresASendAndRefusesAWrongKey) {
    const fs::path db = folder / "service.db";
    // The costume and feedback stores open the same database file, so the test covers them side by
    // side.
    costume::CostumeStore costumes(db.string());
    costume::FeedbackStore stored(db.string());
    // The endpoint works on the store and takes the list of keys it accepts. It is declared before
    // the server, so it is destroyed after the server that holds its route.
    const costume::FeedbackEndpoint endpoint(stored, {kFeedbackKey});
    costume::CostumeServer::Settings settings{"costume-key"};
    // The route has to be added before the server is built from these settings.
    settings.routes.push_back(endpoint.Route());
    costume::CostumeServer server(costumes, settings);
    // Port 0 lets the system pick a free port; Start returns the one in use, which goes into the
    // base URL.
    const int port = server.Start("127.0.0.1", 0);
    Open("http://127.0.0.1:" + std::to_string(port));

    rating->RatingStar(3);
    field->setText("Great");
    world.StepFrames(1);
    rating->sendRatingToServer();
    ASSERT_TRUE(StepUntil([&] { return confirm->activeSelf(); }));
    ASSERT_EQ(stored.Count(), 1u);
    EXPECT_EQ(stored.All()[0].rating, "3");
    EXPECT_EQ(stored.All()[0].message, "Great");
    EXPECT_EQ(stored.All()[0].ipAddress, rating->ipAddress);

    // Closed by hand because the next StepUntil waits for this panel to open; left open, it would
    // end the wait before the second post was answered.
    confirm->SetActive(false);
    panels->OpenFeedback();
    // Changes the key in memory after the panel is open and leaves the .env file as it is.
    rating->API_KEY = engine::data::Secret("not-the-feedback-key");
    rating->sendRatingToServer();
    ASSERT_TRUE(StepUntil([&] { return confirm->activeSelf(); }));
    EXPECT_TRUE(log->ContainsSubstring("401"));
    // Still the one entry from the first send: the refused post was not stored.
    EXPECT_EQ(stored.Count(), 1u);
    // TearDown searches for the configured key, so the wrong one has to be looked for here.
    for (const std::string& line : log->Texts())
        EXPECT_EQ(line.find("not-the-feedback-key"), std::string::npos);
}

}  // namespace

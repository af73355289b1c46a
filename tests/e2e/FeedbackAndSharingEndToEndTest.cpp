// The main scene's menus through the player, headless, with the shipped content and the reference service on
// loopback: the feedback panel's send stored (or refused) by the service, the camera button's picture in the
// gallery album, and the support buttons' mail paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/PlayerProcess.h"
#include "engine/render/RenderImage.h"
#include "services/CostumeServer.h"
#include "services/CostumeStore.h"
#include "services/FeedbackEndpoint.h"
#include "services/FeedbackStore.h"

namespace {

namespace fs = std::filesystem;

// The key the shipped ".env" carries for the demo.
const std::string kDemoFeedbackKey = "demo-feedback-key";

// Screen pixels (origin bottom-left) of the shipped menus on the default 1080 × 1920 screen.
const std::string kStartUp = "{\"wait\":8}\n";
const std::string kTapRate = "{\"touch\":\"tap\",\"x\":860,\"y\":1800}\n";
const std::string kTapPhoto = "{\"touch\":\"tap\",\"x\":740,\"y\":1800}\n";
const std::string kTapSound = "{\"touch\":\"tap\",\"x\":980,\"y\":1800}\n";
const std::string kTapThirdStar = "{\"touch\":\"tap\",\"x\":540,\"y\":1210}\n";
const std::string kTapTextField = "{\"touch\":\"tap\",\"x\":540,\"y\":960}\n";
const std::string kTapSend = "{\"touch\":\"tap\",\"x\":540,\"y\":660}\n";
const std::string kTapSupport = "{\"touch\":\"tap\",\"x\":540,\"y\":810}\n";
const std::string kTapSupportWeb = "{\"touch\":\"tap\",\"x\":540,\"y\":680}\n";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& fragment) {
    size_t count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
    return count;
}

class FeedbackAndSharing : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("companion-sharing-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        server.reset();
        endpoint.reset();
        feedback.reset();
        costumes.reset();
        fs::remove_all(folder);
    }

    // The reference service with the given feedback key.
    void StartService(const std::string& feedbackKey) {
        const std::string db = (folder / "service.db").string();
        costumes = std::make_unique<costume::CostumeStore>(db);
        feedback = std::make_unique<costume::FeedbackStore>(db);
        endpoint = std::make_unique<costume::FeedbackEndpoint>(
            *feedback, costume::FeedbackEndpoint::Settings{feedbackKey});
        costume::CostumeServer::Settings settings{"costume-key"};
        settings.routes.push_back(endpoint->Route());
        server = std::make_unique<costume::CostumeServer>(*costumes, std::move(settings));
        port = server->Start("127.0.0.1", 0);
    }

    fs::path Settings() const {
        const fs::path file = folder / "settings.json";
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        std::ofstream(file) << R"({"dataFolder": ")" << (folder / "data").string() << R"(", "cacheFolder": ")"
                            << (folder / "cache").string() << R"(", "galleryFolder": ")"
                            << (folder / "gallery").string() << R"(", "costumeServiceBaseUrl": ")" << base
                            << R"(", "feedbackBaseUrl": ")" << base << "\"}";
        return file;
    }

    struct Run {
        int exitCode = -1;
        std::string err;
    };

    // The player headless and unthrottled with the input as a file, bounded to 90 s.
    Run Play(const std::string& input, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--fast", "--settings", Settings().string(), "--screenshot-dir",
                                      folder.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        Run run;
        const e2e::PlayerProcessResult result =
            e2e::RunPlayerProcess(folder, args, input, std::chrono::seconds(90));
        run.exitCode = result.exitCode;
        run.err = result.err;
        return run;
    }

    // Rate three stars, type "Great", send, and give the answer time to come back (frames run unthrottled,
    // so the wait is long in frame time).
    static std::string FeedbackScript() {
        return kStartUp + kTapRate + "{\"wait\":0.5}\n" + kTapThirdStar + kTapTextField +
               "{\"type\":\"Great\"}\n" + kTapSend + "{\"wait\":300}\n";
    }

    fs::path folder;
    std::unique_ptr<costume::CostumeStore> costumes;
    std::unique_ptr<costume::FeedbackStore> feedback;
    std::unique_ptr<costume::FeedbackEndpoint> endpoint;
    std::unique_ptr<costume::CostumeServer> server;
    int port = 0;
};

TEST_F(FeedbackAndSharing, AFeedbackSentFromThePanelIsStoredByTheService) {
    StartService(kDemoFeedbackKey);
    const Run run = Play(FeedbackScript());
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<costume::FeedbackEntry> rows = feedback->All();
    ASSERT_EQ(rows.size(), 1u) << run.err;
    EXPECT_EQ(rows[0].rating, "3");
    EXPECT_EQ(rows[0].message, "Great");
    EXPECT_FALSE(rows[0].ipAddress.empty());
    EXPECT_EQ(Count(run.err, "[ui] Message: Thank you for your feedback!"), 1u) << run.err;
    EXPECT_EQ(Count(run.err, "[error] Error: "), 0u) << run.err;
    EXPECT_EQ(run.err.find(kDemoFeedbackKey), std::string::npos);
}

TEST_F(FeedbackAndSharing, AWrongKeyIsRefusedWith401AndNothingIsStored) {
    StartService("the-deployments-own-key");
    const Run run = Play(FeedbackScript());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(feedback->Count(), 0u);
    EXPECT_EQ(Count(run.err, "[error] Error: HTTP/1.1 401"), 1u) << run.err;
    // The user sees the same confirmation.
    EXPECT_EQ(Count(run.err, "[ui] Message: Thank you for your feedback!"), 1u) << run.err;
    EXPECT_EQ(run.err.find(kDemoFeedbackKey), std::string::npos);
    EXPECT_EQ(run.err.find("the-deployments-own-key"), std::string::npos);
}

// A picture of the whole frame (the player's screenshot line) next to the camera button's: the companion in
// both, the top bar's buttons only in the first.
TEST_F(FeedbackAndSharing, TheCameraButtonLeavesAPictureOfTheCompanionWithoutTheHiddenUi) {
    StartService(kDemoFeedbackKey);
    const Run run = Play(kStartUp + "{\"screenshot\":\"frame.png\"}\n" + kTapPhoto + "{\"wait\":1}\n");
    EXPECT_EQ(run.exitCode, 0);
    if (run.err.find("rendering is off") != std::string::npos) GTEST_SKIP() << "no EGL display here";

    const fs::path album = folder / "gallery" / "CameraScreenshots";
    std::vector<fs::path> pictures;
    if (fs::exists(album))
        for (const auto& e : fs::directory_iterator(album)) pictures.push_back(e.path());
    ASSERT_EQ(pictures.size(), 1u) << run.err;
    EXPECT_EQ(pictures[0].extension(), ".png");
    EXPECT_EQ(Count(run.err, "Screenshot saved to gallery: "), 1u) << run.err;
    EXPECT_FALSE(fs::exists(folder / "data" / pictures[0].filename()));  // the temporary copy is gone

    std::string error;
    const auto shot = engine::RenderImage::ReadPng(pictures[0].string(), error);
    ASSERT_TRUE(shot) << error;
    const auto frame = engine::RenderImage::ReadPng((folder / "frame.png").string(), error);
    ASSERT_TRUE(frame) << error;
    ASSERT_EQ(shot->width, 1080);
    ASSERT_EQ(shot->height, 1920);

    const auto blueButton = [](const engine::RenderImage& image, int x, int yFromBottom) {
        const std::uint8_t* p = image.At(x, image.height - yFromBottom);
        return p[2] > p[0] + 60 && p[2] > 180;
    };
    for (const int x : {620, 740, 860, 980}) {
        EXPECT_TRUE(blueButton(*frame, x, 1830)) << x;  // above the label, inside the button
        EXPECT_FALSE(blueButton(*shot, x, 1830)) << x;
    }
    // The companion's face screen, dark, against the light background of the corner.
    const std::uint8_t* face = shot->At(540, 330);
    const std::uint8_t* corner = shot->At(20, 20);
    EXPECT_LT(face[0] + face[1] + face[2], 200);
    EXPECT_GT(corner[0] + corner[1] + corner[2], 300);
}

TEST_F(FeedbackAndSharing, TheSupportButtonsTakeTheComposerAndTheWebComposePage) {
    StartService(kDemoFeedbackKey);
    const fs::path opened = folder / "opened.txt";
    const fs::path opener = folder / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened.string() << ".tmp'\nmv '"
                          << opened.string() << ".tmp' '" << opened.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    const std::string page =
        "https://mail.google.com/mail/?view=cm&fs=1&to=support@example.com"
        "&su=Report%20errors%2Fbugs%20from%20application."
        "&body=This%20is%20a%20email%20to%20report%20about%20bugs%20and%20errors%20found%20in%20the%20app.";

    const Run run =
        Play(kStartUp + kTapSound + "{\"wait\":0.5}\n" + kTapSupport + kTapSupportWeb + "{\"wait\":1}\n",
             {"--url-opener", opener.string()});
    EXPECT_EQ(run.exitCode, 0);
    // No Java VM on the desktop: the composer path ends in its own error line.
    EXPECT_EQ(Count(run.err, "[error] Failed to open Gmail: "), 1u) << run.err;
    EXPECT_EQ(Count(run.err, "[info] Opened URL with " + opener.string() + ": " + page), 1u) << run.err;
    for (int i = 0; i < 200 && !fs::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ReadFile(opened), page + "\n");

    // Where no opener can be started, the address is logged with the reason.
    const Run missing = Play(kStartUp + kTapSound + "{\"wait\":0.5}\n" + kTapSupportWeb + "{\"wait\":1}\n",
                             {"--url-opener", (folder / "no-such-opener").string()});
    EXPECT_EQ(Count(missing.err, "Could not start the URL opener " + (folder / "no-such-opener").string() +
                                     " for " + page),
              1u)
        << missing.err;
}

}  // namespace

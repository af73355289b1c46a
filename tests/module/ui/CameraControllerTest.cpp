/*
 * Takes CameraController through a screenshot and checks what it leaves behind: the album picture,
 * the log, the shutter sound, the flash and the UI objects it hid. The fixture builds a small
 * scene over a private temporary folder, and a capture test installs WatchingScreen as the capture
 * source before it calls OnScreenShot. That call hides the UI at once; the read, the save and the
 * restore are done after one more frame, so the results are checked after StepFrames(1).
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Screen.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "module/ui/CameraController.h"

namespace {

namespace fs = std::filesystem;

// Stands where a renderer would: paints each pixel by whether the UI objects it watches are active when the
// screen is read, so the picture itself tells what was showing.
class WatchingScreen : public engine::ScreenSource {
public:
    std::vector<engine::GameObject*> watched;
    int reads = 0;
    bool off = false;  // as where rendering is off
    // The size arguments go unused, as the loops fill whatever texture is handed in. A false
    // return comes with a reason in error, which ends up in the controller's "Screenshot not
    // taken" line.
    bool ReadScreen(int, int, engine::Texture2D& into, std::string& error) override {
        // Counted before the off check, so a refused read counts as well.
        ++reads;
        if (off) {
            error = "rendering is off";
            return false;
        }
        bool anyUi = false;
        // activeInHierarchy also covers an object hidden through its parent. One visible object is
        // enough to turn the whole picture red.
        for (auto* go : watched) anyUi = anyUi || go->activeInHierarchy();
        const engine::Color32 colour =
            anyUi ? engine::Color32{255, 0, 0, 255} : engine::Color32{0, 0, 255, 255};
        for (int y = 0; y < into.height(); ++y)
            for (int x = 0; x < into.width(); ++x) into.SetPixel32(x, y, colour);
        return true;
    }
};

// Reads the file as raw bytes. A path that cannot be opened gives an empty string, because the
// stream iterator is then at its end from the start.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CameraControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are shared by the whole process, so TearDown puts this copy back for the
        // tests that follow.
        saved = engine::Settings::Current();
        // Process id and test name keep runs in parallel, and the tests of one run, out of each
        // other's folders.
        folder =
            fs::temp_directory_path() / ("camera-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder / "data");
        engine::Settings settings = saved;
        settings.galleryFolder = folder / "gallery";
        engine::Settings::SetCurrent(settings);
        engine::Application::SetPersistentDataPath((folder / "data").string());
        engine::Screen::SetSize(8, 6);

        engine::GameObject* go = world.CreateGameObject("CameraButton");
        source = go->AddComponent<engine::AudioSource>();
        // Keeps the source quiet until a capture, so that isPlaying can stand for the shutter.
        source->playOnAwake = false;
        camera = go->AddComponent<CameraController>();
        // The same two objects go to the controller, which hides them, and to the screen, which
        // reports whether they were hidden in time.
        for (const char* name : {"TopBar", "SettingsButton"}) {
            engine::GameObject* ui = world.CreateGameObject(name);
            camera->UI_Object.emplace_back(ui);
            screen.watched.push_back(ui);
        }
        flash = world.CreateGameObject("FlashScreen");
        flashImage = flash->AddComponent<engine::Image>();
        // Starts transparent, so an alpha of 1 after a capture shows that the flash was set off.
        flashImage->color.a = 0;
        camera->FlashScreen = flash;
        // 4410 samples at 44100 a second last a tenth of a second, so the clip is still playing
        // when a test looks one frame after the capture.
        snap = engine::AudioClip::Create("CameraSnap", 4410, 1, 44100);
        camera->cameraSnap = snap.get();
        world.StepFrames(1);
    }
    void TearDown() override {
        engine::Settings::SetCurrent(saved);
        fs::remove_all(folder);
    }

    fs::path Album() const { return folder / "gallery" / "CameraScreenshots"; }
    // A missing album counts as empty, so this also works where nothing was saved. The names are
    // sorted because a directory_iterator has no fixed order.
    std::vector<std::string> AlbumFiles() const {
        std::vector<std::string> names;
        if (fs::exists(Album()))
            for (const auto& e : fs::directory_iterator(Album()))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool UiActive() const { return screen.watched[0]->activeSelf() && screen.watched[1]->activeSelf(); }

    // Declared first and so destroyed last: it still captures what the world logs while it is torn
    // down.
    engine::ScopedLogCapture log;
    engine::Settings saved;
    fs::path folder;
    engine::World world;
    WatchingScreen screen;
    engine::AudioSource* source = nullptr;
    CameraController* camera = nullptr;
    engine::GameObject* flash = nullptr;
    engine::Image* flashImage = nullptr;
    std::unique_ptr<engine::AudioClip> snap;
};

TEST(CameraControllerName, TheFileIsNamedByTheLocalTimeOfTheCapture) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 2 is March and must come out as
    // 03. Minute 5 and second 9 show the padding to two digits.
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(CameraController::ScreenshotName(t), "2025-03-01_14-05-09.png");
}

TEST_F(CameraControllerTest, ACaptureHidesTheUiSavesThePictureToTheAlbumAndFlashes) {
    world.Service<engine::ScreenCapture>().SetSource(&screen);
    camera->OnScreenShot();
    EXPECT_FALSE(screen.watched[0]->activeSelf());  // hidden from the tap until the end of the frame
    world.StepFrames(1);
    ASSERT_EQ(screen.reads, 1);
    EXPECT_TRUE(UiActive());
    EXPECT_TRUE(source->isPlaying());  // the shutter

    const auto files = AlbumFiles();
    ASSERT_EQ(files.size(), 1u);
    // The name depends on the clock, so its length is compared instead: 19 characters of date and
    // time plus ".png" make 23.
    EXPECT_EQ(files[0].size(), std::string("2025-03-01_14-05-09.png").size());
    std::string error;
    const auto picture = engine::Texture2D::Decode(ReadFile(Album() / files[0]), error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width(), 8);
    EXPECT_EQ(picture->height(), 6);
    // Blue everywhere: no UI object was showing when the screen was read.
    EXPECT_EQ(picture->GetPixel32(0, 0), (engine::Color32{0, 0, 255, 255}));
    EXPECT_EQ(picture->GetPixel32(7, 5), (engine::Color32{0, 0, 255, 255}));

    // The temporary file is gone; the log names it.
    EXPECT_FALSE(fs::exists(folder / "data" / files[0]));
    EXPECT_TRUE(log->Contains("Screenshot saved to gallery: " + (folder / "data" / files[0]).string()));

    // The flash stands at full alpha in the frame of the capture and must have faded out
    // completely 0.6 seconds later.
    EXPECT_FLOAT_EQ(flashImage->color.a, 1.0f);
    world.StepSeconds(0.6);
    EXPECT_FLOAT_EQ(flashImage->color.a, 0.0f);
}

TEST_F(CameraControllerTest, WithoutAShutterClipTheCaptureIsSilentAndOtherwiseTheSame) {
    world.Service<engine::ScreenCapture>().SetSource(&screen);
    camera->cameraSnap = nullptr;
    camera->OnScreenShot();
    world.StepFrames(1);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(AlbumFiles().size(), 1u);
    EXPECT_TRUE(UiActive());
    EXPECT_FLOAT_EQ(flashImage->color.a, 1.0f);
}

// Same second, same name: the second picture gets its own instead of replacing the first. The album
// already holds a picture for each of the next seconds, so the capture always meets its name there.
TEST_F(CameraControllerTest, ACaptureInTheSameSecondAsAnEarlierOneKeepsBoth) {
    world.Service<engine::ScreenCapture>().SetSource(&screen);
    fs::create_directories(Album());
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> earlier;
    for (int s = 0; s < 5; ++s) {
        const std::time_t at = now + s;
        std::tm local{};
        localtime_r(&at, &local);
        earlier.push_back(CameraController::ScreenshotName(local));
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before the capture runs.
        std::ofstream(Album() / earlier.back()) << "earlier";
    }
    camera->OnScreenShot();
    world.StepFrames(1);
    const auto files = AlbumFiles();
    ASSERT_EQ(files.size(), 6u);
    // The old contents must survive, which a check of the file count alone would not show.
    for (const std::string& name : earlier) EXPECT_EQ(ReadFile(Album() / name), "earlier");
    const auto added = std::find_if(files.begin(), files.end(), [](const std::string& f) {
        return f.find("_2.png") != std::string::npos;
    });
    ASSERT_NE(added, files.end());
    // Cuts the added name back to its time part: 2025-03-01_14-05-09_2.png becomes
    // 2025-03-01_14-05-09.png, which has to be one of the names that were already taken.
    EXPECT_NE(std::find(earlier.begin(), earlier.end(), added->substr(0, 19) + ".png"), earlier.end());
    EXPECT_TRUE(log->ContainsSubstring("was already in the album"));
}

TEST_F(CameraControllerTest, WithoutARendererNoPictureIsMadeAndTheRestStillRuns) {
    screen.off = true;
    world.Service<engine::ScreenCapture>().SetSource(&screen);
    camera->OnScreenShot();
    world.StepFrames(1);
    EXPECT_TRUE(log->Contains("Screenshot not taken: rendering is off"));
    EXPECT_TRUE(AlbumFiles().empty());
    EXPECT_TRUE(UiActive());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_FLOAT_EQ(flashImage->color.a, 1.0f);
    // A refused read must not leave a temporary picture behind either.
    EXPECT_TRUE(fs::is_empty(folder / "data"));
}

TEST_F(CameraControllerTest, ARefusedGalleryLogsTheFailureAndStillCleansUp) {
    world.Service<engine::ScreenCapture>().SetSource(&screen);
    // A file where the album folder would go: the album cannot be made.
    fs::create_directories(folder / "gallery");
    std::ofstream(Album()) << "not a folder";
    camera->OnScreenShot();
    world.StepFrames(1);
    EXPECT_TRUE(log->Contains("Failed to save screenshot to gallery."));
    // The temporary picture is removed even though the gallery did not take it.
    EXPECT_TRUE(fs::is_empty(folder / "data"));
    EXPECT_FLOAT_EQ(flashImage->color.a, 1.0f);
    EXPECT_TRUE(UiActive());
}

}  // namespace

// The built-in camera scenes of the embedded content with the shipped room: the shadow distances of the
// switches and steps, the orientation lines and interfaces, and the front camera picture's size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/Companion.h"
#include "e2e/EmbeddedModule.h"
#include "engine/ar/LiveCameraTexture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/platform/QualitySettings.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderImage.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "module/interaction/FrontCameraAccess.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::ScreenOrientation;

// Each test calls Start with its own first scene instead of sharing a SetUp; the last one builds
// the module itself, because its asset folder must be damaged beforehand. The log, the folder and
// the module then serve that one test, and TearDown ends them.
class CameraScenes : public ::testing::Test {
protected:
    void Start(const char* scene) {
        root = embedded::FreshRoot("companion-camscenes");
        companion::CompanionOptions o = embedded::Options(root);
        o.arRoom = embedded::ArRoom().string();
        o.firstScene = scene;
        c = std::make_unique<companion::Companion>(std::move(o));
        // The tests look up objects of the first scene straight after Start, so the scene has to
        // be up by the time it returns.
        Frames(2);
    }
    // The module goes before its folder, so nothing of it is still running on the files being
    // deleted.
    void TearDown() override {
        c.reset();
        fs::remove_all(root);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) c->Tick();
    }
    std::string ActiveScene() {
        engine::Scene* s = c->world().sceneManager().GetActiveScene();
        return s ? s->name() : std::string();
    }
    // Notes a failure but still returns null, since a fatal assertion cannot be used in a function
    // that returns a value. Callers that use the result at once need the path to exist.
    GameObject* Get(const std::string& path) {
        GameObject* go = c->world().Find(path);
        EXPECT_NE(go, nullptr) << path;
        return go;
    }
    // Fires the button's action directly, not through a tap on the screen, and runs no frame
    // afterwards: the caller decides when a scene change may take effect. A failed assertion
    // leaves only this helper, not the test.
    void Press(const std::string& path) {
        GameObject* go = Get(path);
        ASSERT_NE(go, nullptr);
        ASSERT_TRUE(go->GetComponent<engine::Button>()->Press()) << path;
    }
    // Counts whole-line matches since the capture began, so the numbers add up over a test and
    // never start again between steps.
    size_t Count(const std::string& line) {
        size_t n = 0;
        for (const auto& t : log->Texts()) n += t == line;
        return n;
    }

    // The picture drawn where the image stands (a quarter-size capture of the 1080 × 1920 screen; the image,
    // 500 high, centred at 540, 960): its middle and a point 80 % of the way to its left edge show the
    // texture's pixels there. The image draws its material's main texture when it has none of its own.
    void ExpectTheCameraPictureOnScreen(engine::RawImage& raw, const engine::Texture2D& picture) {
        if (!c->world().Service<engine::SceneRenderer>().Available()) return;  // no EGL display here
        const float width = raw.GetComponent<engine::RectTransform>()->sizeDelta.x;
        // The first pass draws the image's own texture, the second clears it so that the
        // material's main texture is drawn. Both must give the same pixels.
        for (const bool throughMaterial : {false, true}) {
            SCOPED_TRACE(throughMaterial);
            if (throughMaterial) raw.texture = nullptr;
            std::string error;
            auto shot = c->world().Service<engine::SceneRenderer>().Capture({270, 480, true, {}}, &error);
            ASSERT_TRUE(shot) << error;
            // With a picture 1280 wide shown 888.9 wide, 0 gives capture column 540 / 4 = 135 and
            // texture column 640; -0.8 gives (540 - 355.6) / 4, rounded to 46, and texture column
            // 128. Row 240 is the middle of the 480 rows.
            for (const float along : {0.0f, -0.8f}) {
                const int x = int(std::lround((540 + along * width / 2) / 4));
                const int u = int(std::lround(picture.width() / 2.0f * (1 + along)));
                const engine::Color32 want = picture.GetPixel32(u, picture.height() / 2);
                const std::uint8_t* got = shot->At(x, 240);
                EXPECT_NEAR(got[0], want.r, 6) << along;
                EXPECT_NEAR(got[1], want.g, 6) << along;
                EXPECT_NEAR(got[2], want.b, 6) << along;
            }
        }
        // Gives the image its own texture back, so the rest of the test goes on with the state it
        // had before the second pass.
        raw.texture = raw.materialForRendering()->mainTexture();
    }

    // Declared before the module, so the capture already runs while the module is constructed and
    // start-up lines can be checked too.
    engine::ScopedLogCapture log;
    fs::path root;
    std::unique_ptr<companion::Companion> c;
};

// The steps are one continuous run: each starts from the scene and distance the one before left.
// Entering the AR scene sets 1 and the non-AR scene 7, whatever the steps had made of it, while
// the front camera scene leaves the value alone.
TEST_F(CameraScenes, ShadowDistancesFollowTheSwitchesAndTheSteps) {
    Start("Scenes/NoN_ARScene");
    ASSERT_EQ(ActiveScene(), "NoN_ARScene");
    struct Step {
        const char* what;
        std::function<void()> act;
        float distance;    // quality and pipeline alike
        const char* text;  // the shadow text of the scene shown, when it has one
        const char* scene;
    };
    // Sends the range as a message to the object, which allows steps of any size; the scene's own
    // buttons move the distance by 1.
    auto send = [this](const char* method, int range) { Get("SceneSwitcher")->SendMessage(method, range); };
    // The distance has no lower bound: 7 down 10 gives -3, and up 10 from there gives 7 again. A
    // clamp at 0 would end at 10 instead.
    const std::vector<Step> steps = {
        {"to AR", [&] { Press("Canvas/PortraitUI/ARButton"); }, 1, "", "ARScene"},
        {"up 3", [&] { send("UpShadowDistance", 3); }, 4, "4", "ARScene"},
        {"down 1", [&] { send("DownShadowDistance", 1); }, 3, "3", "ARScene"},
        {"to non-AR", [&] { Press("Canvas/NonARButton"); }, 7, "", "NoN_ARScene"},
        {"up button", [&] { Press("Canvas/ShadowUp"); }, 8, "8", "NoN_ARScene"},
        {"down button", [&] { Press("Canvas/ShadowDown"); }, 7, "7", "NoN_ARScene"},
        {"down 10", [&] { send("DownShadowDistance", 10); }, -3, "-3", "NoN_ARScene"},
        {"up 10", [&] { send("UpShadowDistance", 10); }, 7, "7", "NoN_ARScene"},
        {"to front camera", [&] { Press("Canvas/PortraitUI/CameraButton"); }, 7, "", "FrontCamera"},
        {"back to AR", [&] { Press("Canvas/ARButton"); }, 1, "", "ARScene"},
    };
    for (const Step& step : steps) {
        step.act();
        // The scene asked for by a button becomes the active one during a tick, so the checks have
        // to wait for it.
        Frames(2);
        EXPECT_EQ(engine::QualitySettings::ShadowDistance(), step.distance) << step.what;
        EXPECT_EQ(engine::QualitySettings::RenderPipeline().shadowDistance, step.distance) << step.what;
        EXPECT_EQ(ActiveScene(), step.scene) << step.what;
        // An empty text means the row makes no claim about the label; it does not mean that the
        // label must be empty.
        if (*step.text) {
            EXPECT_EQ(Get("Canvas/ShadowText")->GetComponent<engine::Text>()->text, step.text) << step.what;
        }
    }
}

TEST_F(CameraScenes, TheARSessionStopsBeforeTheSceneLeaves) {
    Start("Scenes/ARScene");
    GameObject* session = Get("AR Session");
    ASSERT_TRUE(session->activeSelf());
    Press("Canvas/NonARButton");
    // Checked with no frame in between: the session must already be off when the press returns,
    // while its scene is still loaded and the pointer still valid.
    EXPECT_FALSE(session->activeSelf());
}

TEST_F(CameraScenes, OrientationLinesSwapTheInterfacesOnlyWhereRotationIsAllowed) {
    Start("Scenes/NoN_ARScene");
    const char* portrait = "Device is in portrait mode.";
    const char* landscape = "Device is in landscape mode.";
    struct Row {
        std::optional<ScreenOrientation> turn;
        size_t portraitLines, landscapeLines;
        bool landscapeShown;
        int width, height;
    };
    // The line counts are totals since the start. Turning from one landscape side to the other
    // writes the landscape line again although the same interface stays, so the third row expects
    // 2.
    const Row rows[] = {
        {std::nullopt, 1, 0, false, 1080, 1920},  // the first frame applies one of the two
        {ScreenOrientation::LandscapeLeft, 1, 1, true, 1920, 1080},
        {ScreenOrientation::LandscapeRight, 1, 2, true, 1920, 1080},
        {ScreenOrientation::PortraitUpsideDown, 1, 2, true, 1920, 1080},  // not allowed: nothing changes
        {ScreenOrientation::Portrait, 2, 2, false, 1080, 1920},
    };
    int i = 0;
    for (const Row& row : rows) {
        if (row.turn) engine::Screen::TurnDevice(*row.turn);
        Frames(2);
        EXPECT_EQ(Count(portrait), row.portraitLines) << i;
        EXPECT_EQ(Count(landscape), row.landscapeLines) << i;
        // One of the two interfaces is inactive in every row, so this lookup has to find inactive
        // children as well.
        engine::Transform* canvas = Get("Canvas")->transform();
        EXPECT_EQ(canvas->Find("LandscapeUI")->gameObject()->activeSelf(), row.landscapeShown) << i;
        // The opposite of the line before: exactly one interface is active at a time.
        EXPECT_NE(canvas->Find("PortraitUI")->gameObject()->activeSelf(), row.landscapeShown) << i;
        EXPECT_EQ(engine::Screen::Width(), row.width) << i;
        EXPECT_EQ(engine::Screen::Height(), row.height) << i;
        ++i;
    }

    // The front camera scene fixes the screen to portrait: turning changes neither the screen nor the log.
    Press("Canvas/PortraitUI/CameraButton");
    // The last row ended in portrait, so the button just pressed belongs to the interface on show.
    Frames(3);
    ASSERT_EQ(ActiveScene(), "FrontCamera");
    // Comparing the total catches any extra line after the turn, not just the two orientation
    // lines counted below.
    const size_t lines = log->Texts().size();
    engine::Screen::TurnDevice(ScreenOrientation::LandscapeLeft);
    Frames(3);
    EXPECT_EQ(engine::Screen::Orientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(engine::Screen::Width(), 1080);
    EXPECT_EQ(Count(landscape), 2u);
    EXPECT_EQ(Count(portrait), 2u);
    EXPECT_EQ(log->Texts().size(), lines);
}

TEST_F(CameraScenes, TheFrontCameraPictureKeepsItsAspect) {
    Start("Scenes/FrontCamera");
    GameObject* image = Get("Canvas/CameraImage");
    auto* rect = image->GetComponent<engine::RectTransform>();
    auto* access = image->GetComponent<FrontCameraAccess>();
    ASSERT_NE(access->webCamTexture, nullptr);
    EXPECT_EQ(access->webCamTexture->deviceName(), "Front Camera");
    // The requested size is upright, but the frames that arrive are 1280 × 720. The sizing further
    // down has to follow the real frames, not the request.
    EXPECT_EQ(access->webCamTexture->requestedWidth(), 1080);
    EXPECT_EQ(access->webCamTexture->requestedHeight(), 1920);
    auto* raw = image->GetComponent<engine::RawImage>();
    EXPECT_EQ(raw->texture.get(), access->webCamTexture->texture());
    ASSERT_NE(raw->materialForRendering(), nullptr);
    EXPECT_EQ(raw->materialForRendering()->mainTexture(), access->webCamTexture->texture());
    EXPECT_EQ(rect->sizeDelta,
              (engine::Vector2{1080, 500}));  // no real frame yet (the room's first is at 0.2 s)

    // Half a second of frames, well past the room's first picture at 0.2 s.
    Frames(30);
    ASSERT_EQ(access->webCamTexture->width(), 1280);
    // Puts the starting size back, so the width checked next must come from the single frame that
    // follows: 500 × 1280 / 720 = 888.9.
    rect->sizeDelta = {1080, 500};
    Frames(1);  // real frames: the width follows the picture's aspect at the image's height
    EXPECT_NEAR(rect->sizeDelta.x, 500.0f * 1280 / 720, 0.01);
    EXPECT_EQ(rect->sizeDelta.y, 500);
    ExpectTheCameraPictureOnScreen(*raw, *access->webCamTexture->texture());
    struct Row {
        int screenWidth, screenHeight;
        float width, height;
    };
    // The picture covers the screen and keeps its 16:9 shape. On 1080 × 1920 the height decides
    // and the width becomes 3413.3; on 2400 × 1080, a wider shape than the picture, the width
    // decides and the height becomes 1350, more than the screen has.
    const Row rows[] = {
        {1080, 1920, 1920.0f / 720 * 1280, 1920},  // wider than the screen: the screen's height
        {1920, 1080, 1920, 1920.0f / 1280 * 720},  // as wide as the screen: the screen's width
        {2400, 1080, 2400, 2400.0f / 1280 * 720},
    };
    for (const Row& row : rows) {
        engine::Screen::SetSize(row.screenWidth, row.screenHeight);
        // Called directly with no frame in between, so the sizes are this method's own result and
        // not that of the per-frame sizing seen above.
        access->AdjustAspectRatio();
        EXPECT_NEAR(rect->sizeDelta.x, row.width, 0.01) << row.screenWidth;
        EXPECT_NEAR(rect->sizeDelta.y, row.height, 0.01) << row.screenWidth;
    }

    // A scale of -1 along x mirrors the picture left to right.
    access->SetIOSScale();
    EXPECT_EQ(image->transform()->localScale().x, -1);
    // Switching the object off releases the camera texture at once, without a frame. The image and
    // its material must both let go of it, as either one could still draw it.
    image->SetActive(false);
    EXPECT_EQ(access->webCamTexture, nullptr);
    EXPECT_EQ(raw->texture.get(), nullptr);
    EXPECT_EQ(raw->materialForRendering()->mainTexture(), nullptr);
}

TEST_F(CameraScenes, TheNonARSceneTurnsItsCubeAndItsShadowFollowsTheCubesHeight) {
    Start("Scenes/NoN_ARScene");
    GameObject* cube = Get("Cube");
    const float before = cube->transform()->eulerAngles().y;
    Frames(30);  // half a second at 45 degrees a second
    // At 0.75 degrees a frame, the tolerance of 0.5 is narrow enough to notice a single frame too
    // many or too few.
    EXPECT_NEAR(cube->transform()->eulerAngles().y - before, 22.5f, 0.5f);

    // The shadow's own copy of the shipped translucent shadow material: the higher the cube (0 to 10 m),
    // the smaller the shadow (0.25 to 0.01) and the fainter (alpha 1 to 0.1), its colour otherwise kept.
    GameObject* shadow = Get("CubeShadow");
    auto* renderer = shadow->GetComponent<engine::Renderer>();
    engine::Material* drawn = renderer->sharedMaterial();
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(renderer->mesh.get(), nullptr);
    EXPECT_EQ(drawn->shader()->name(), "Companion/Unlit");
    EXPECT_EQ(drawn, renderer->material());  // the instance taken at start is the one drawn
    // Taken before the cube is moved, as the reference for the colour channels that must not
    // change and for the blend computed on screen later.
    const engine::Color shade = drawn->color();
    struct Row {
        float y, scale, alpha;
    };
    // Height 1 gives scale 0.25 - 0.1 × 0.24 = 0.226 and alpha 1 - 0.1 × 0.9 = 0.91. Height 12
    // must give the same as 10: without the limit the scale would be -0.038 and the alpha -0.08.
    for (const Row row : {Row{1, 0.226f, 0.91f}, Row{0, 0.25f, 1}, Row{5, 0.13f, 0.55f}, Row{10, 0.01f, 0.1f},
                          Row{12, 0.01f, 0.1f}}) {
        cube->transform()->setPosition({0, row.y, 0});
        // The shadow follows the cube during a tick, so moving the cube alone changes nothing yet.
        Frames(1);
        EXPECT_NEAR(shadow->transform()->localScale().x, row.scale, 1e-5) << row.y;
        EXPECT_NEAR(drawn->color().a, row.alpha, 1e-5) << row.y;
        EXPECT_EQ(drawn->color().r, shade.r);
        EXPECT_EQ(drawn->color().b, shade.b);
    }

    // On screen: the middle of the shadow shows the shadow colour over the background by its alpha.
    auto& screen = c->world().Service<engine::SceneRenderer>();
    if (!screen.Available()) return;  // no EGL display here
    const engine::Vector3 centre =
        Get("Main Camera")->GetComponent<engine::Camera>()->WorldToScreenPoint({0, 0.01f, 0});
    // Screen points count y from the bottom and capture rows from the top, hence the flip. The
    // capture is a quarter of the screen each way, hence the 4.
    const int x = int(centre.x / 4), y = int((engine::Screen::Height() - centre.y) / 4);
    // Places the cube, shows or hides the shadow, runs a frame so that both take effect, and reads
    // one pixel. A failed capture is noted as a failure and gives three zeros, so no null pointer
    // is read.
    auto pixelAt = [&](float cubeHeight, bool shadowShown) {
        cube->transform()->setPosition({0, cubeHeight, 0});
        renderer->setEnabled(shadowShown);
        Frames(1);
        std::string error;
        auto shot = screen.Capture({270, 480, true, {}}, &error);
        EXPECT_TRUE(shot) << error;
        const std::uint8_t* p = shot ? shot->At(x, y) : nullptr;
        return p ? std::array<int, 3>{p[0], p[1], p[2]} : std::array<int, 3>{};
    };
    // The same pixel with the shadow's renderer off is what the shadow is blended over; one
    // reading serves both heights.
    const std::array<int, 3> background = pixelAt(1, false);
    // The scale is not used here, so it is left at 0. With a background of 200, a shade of 0 and
    // alpha 0.55, the expected value would be 200 - 200 × 0.55 = 90.
    for (const Row row : {Row{1, 0, 0.91f}, Row{5, 0, 0.55f}}) {
        const std::array<int, 3> got = pixelAt(row.y, true);
        const float want[3] = {shade.r * 255, shade.g * 255, shade.b * 255};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[size_t(k)], background[size_t(k)] + (want[k] - background[size_t(k)]) * row.alpha,
                        8)
                << row.y << " channel " << k;
    }
}

TEST_F(CameraScenes, ABrokenBuiltInAssetIsLoggedAndOnlyTheScenesUsingItAreLeftOut) {
    // The shipped app folder with the shadow material broken: both scenes with a shadow name it.
    root = embedded::FreshRoot("companion-camscenes");
    const fs::path app = root / "app";
    fs::create_directories(root);
    // Works on a copy, so the built content stays whole for the other tests.
    fs::copy(fs::path(COMPANION_BINARY_DIR) / "content" / "app", app, fs::copy_options::recursive);
    { std::ofstream(app / "materials" / "Mat_Shadow.json", std::ios::trunc) << "{\"shader\": 5"; }
    companion::CompanionOptions o = embedded::Options(root);
    o.settings.readOnlyAssetFolder = app;
    o.arRoom = embedded::ArRoom().string();
    // No frame is run: the built-in assets and scenes are read during construction, so the log and
    // the scene list can be checked right away.
    c = std::make_unique<companion::Companion>(std::move(o));
    EXPECT_TRUE(log->ContainsSubstring("Built-in asset skipped: " +
                                       (app / "materials" / "Mat_Shadow.json").string()));
    size_t skipped = 0;
    for (const std::string& line : log->Texts()) skipped += line.starts_with("Built-in scene skipped:");
    // The exact count matters: one unreadable material must cost the two scenes that name it and
    // no others.
    EXPECT_EQ(skipped, 2u);
    EXPECT_TRUE(log->ContainsSubstring("missing asset \"Mat_Shadow\""));
    auto& scenes = c->world().sceneManager();
    EXPECT_FALSE(scenes.HasBuiltInScene("Scenes/ARScene"));
    EXPECT_FALSE(scenes.HasBuiltInScene("Scenes/NoN_ARScene"));
    // The front camera scene does not use the shadow material, so it has to stay available.
    EXPECT_TRUE(scenes.HasBuiltInScene("Scenes/FrontCamera"));
}

}  // namespace

/*
 * Renders small scenes off screen through the World's SceneRenderer service and checks the pixels
 * read back. SetUp builds one scene for all tests: a quad with a red left and a blue right half, a
 * light, and a camera that clears to green. Each test changes that scene or the RenderRequest,
 * calls Draw and samples a few points. Pixel rows count from the top, while canvas positions count
 * from the bottom, so a canvas height y lands near row 160 - y. Without a usable display the tests
 * are skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A unit quad facing -Z (towards a camera looking along +Z), split into a left and a right sub-mesh.
std::unique_ptr<Mesh> TwoHalfQuad() {
    // Vertices 1 and 2 lie on the centre line x = 0 and serve both halves. The corners run from -1
    // to 1, so the quad is two units wide and is centred on its object.
    auto mesh = std::make_unique<Mesh>("quad");
    const Vector3 n{0, 0, -1};
    std::vector<MeshVertex> v = {{{-1, -1, 0}, n, {0, 0}},  {{0, -1, 0}, n, {0.5f, 0}},
                                 {{0, 1, 0}, n, {0.5f, 1}}, {{-1, 1, 0}, n, {0, 1}},
                                 {{1, -1, 0}, n, {1, 0}},   {{1, 1, 0}, n, {1, 1}}};
    EXPECT_TRUE(mesh->SetGeometry(v, {{0, 1, 2, 0, 2, 3}, {1, 4, 5, 1, 5, 2}}));
    return mesh;
}

// The members are public because the case lambdas in the culling test reach them through a plain
// SceneRendererTest reference, which protected access would not allow from a derived test class.
class SceneRendererTest : public ::testing::Test {
public:
    void SetUp() override {
        // The captured image takes this size unless the request names another, and the pixel
        // positions in the tests are worked out for 90 by 160.
        Screen::SetSize(90, 160);
        // The skip returns from SetUp and keeps the test body from running, so no test sees the
        // null pointers below. It has to come before anything that draws.
        if (!world.Service<SceneRenderer>().Available()) GTEST_SKIP() << "no EGL display on this machine";
        mesh = TwoHalfQuad();
        left = std::make_unique<Material>("left", nullptr);
        left->SetColor("_BaseColor", {1, 0, 0, 1});
        right = std::make_unique<Material>("right", nullptr);
        right->SetColor("_BaseColor", {0, 0, 1, 1});

        GameObject* cam = world.CreateGameObject("Camera");
        cam->transform()->setPosition({0, 0, -3});
        camera = cam->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        // Neither half of the quad has any green, so a green pixel means that nothing covered the
        // background.
        camera->backgroundColor = {0, 1, 0, 1};
        GameObject* light = world.CreateGameObject("Light");
        light->transform()->setEulerAngles({0, 0, 0});  // shining along +Z, onto the quad's front
        Light* l = light->AddComponent<Light>();
        l->type = LightType::Directional;
        l->intensity = 1;

        quad = world.CreateGameObject("Quad");
        auto* r = quad->AddComponent<MeshRenderer>();
        r->mesh = mesh.get();
        r->setSharedMaterials({left.get(), right.get()});
        renderer = r;
        world.StepFrames(1);
    }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value. A failed
    // capture is recorded and an empty image is returned.
    RenderImage Draw(RenderRequest request = {}) {
        auto image = world.Service<SceneRenderer>().Capture(request);
        EXPECT_TRUE(image.has_value());
        return image ? *image : RenderImage{};
    }

    // Compares red, green and blue one by one and ignores alpha. With the default tolerance, an
    // expected 255 accepts 215 to 255.
    static bool Near(const std::uint8_t* p, int r, int g, int b, int tolerance = 40) {
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
               std::abs(p[2] - b) <= tolerance;
    }

    World world;
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<Material> left, right;
    Camera* camera = nullptr;
    GameObject* quad = nullptr;
    MeshRenderer* renderer = nullptr;
};

TEST_F(SceneRendererTest, DrawsEachSubMeshWithItsMaterialSlotOverTheClearColour) {
    const RenderImage image = Draw();
    ASSERT_EQ(image.width, 90);
    ASSERT_EQ(image.height, 160);
    // The centre line falls at column 45, so columns 40 and 50 lie just to either side of it.
    const std::uint8_t* leftPixel = image.At(40, 80);
    const std::uint8_t* rightPixel = image.At(50, 80);
    // The surfaces are lit, so the test uses wide limits instead of exact colours.
    EXPECT_GT(leftPixel[0], 150);
    EXPECT_LT(leftPixel[2], 60);
    EXPECT_GT(rightPixel[2], 150);
    EXPECT_LT(rightPixel[0], 60);
    EXPECT_TRUE(Near(image.At(2, 2), 0, 255, 0, 2));  // solid-colour clear, top-left corner
    // One draw call for each sub-mesh.
    EXPECT_EQ(world.Service<SceneRenderer>().lastStats().drawCalls, 2);
}

TEST_F(SceneRendererTest, CullingMaskHiddenObjectsAndInactiveObjectsLeaveOnlyTheBackground) {
    struct Case {
        const char* what;
        // Takes both the fixture and the request, since some cases change the scene and one only
        // changes what is asked for.
        std::function<void(SceneRendererTest&, RenderRequest&)> arrange;
    };
    const std::vector<Case> cases = {
        {"layer outside the mask",
         [](SceneRendererTest& t, RenderRequest&) {
             // The mask has one bit per layer. Here bit 8 is cleared and the others are set, which
             // drops only the quad's layer.
             t.quad->setLayer(8);
             t.camera->setCullingMask(~(1u << 8));
         }},
        {"hidden by the request", [](SceneRendererTest& t, RenderRequest& r) { r.hidden.push_back(t.quad); }},
        {"inactive", [](SceneRendererTest& t, RenderRequest&) { t.quad->SetActive(false); }},
        {"renderer disabled", [](SceneRendererTest& t, RenderRequest&) { t.renderer->setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderRequest request;
        c.arrange(*this, request);
        const RenderImage image = Draw(request);
        EXPECT_TRUE(Near(image.At(45, 80), 0, 255, 0, 2));
        // The scene is shared by all cases, so everything an arrange step may have changed is put
        // back. Otherwise a later case could pass because the quad was still hidden by an earlier
        // one.
        quad->setLayer(0);
        camera->setCullingMask(~0u);
        quad->SetActive(true);
        renderer->setEnabled(true);
    }
}

TEST_F(SceneRendererTest, PropertyOverridesTintOneRendererAndEmissionLightsAnUnlitSurface) {
    MaterialPropertyBlock block;
    block.SetColor("_BaseColor", {1, 1, 0, 1});
    renderer->SetPropertyBlock(block);
    // The left material is pure red, so the green in this pixel can only come from the block.
    EXPECT_TRUE(Near(Draw().At(30, 80), 255, 255, 0, 60));
    EXPECT_EQ(left->GetColor("_BaseColor").g, 0);  // the shared material is untouched

    renderer->SetPropertyBlock({});
    // With a black base the light adds hardly any colour, and what remains visible is the
    // emission.
    left->SetColor("_BaseColor", {0, 0, 0, 1});
    left->EnableKeyword("_EMISSION");
    // The emission is far above 1, so green and blue reach the top of the 8-bit range while red
    // stays near 0.
    left->SetColor("_EmissionColor", {0, 8, 8, 8});         // bright cyan, as the face's idle tint
    EXPECT_TRUE(Near(Draw().At(30, 80), 0, 255, 255, 50));  // a little white highlight on top
}

TEST_F(SceneRendererTest, TransparentMaterialsBlendWithWhatIsBehindThem) {
    right->setRenderQueue(3000);
    // With alpha 0 the blend keeps all of what is behind, so the right half must show the clear
    // colour. Drawn as opaque it would be blue.
    right->SetColor("_BaseColor", {0, 0, 1, 0});
    const RenderImage image = Draw();
    const std::uint8_t* p = image.At(60, 80);
    EXPECT_TRUE(Near(p, 0, 255, 0, 2)) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

TEST_F(SceneRendererTest, OverlayCanvasDrawsImagesAndTextOverTheSceneUnlessLeftOut) {
    GameObject* canvas = world.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* panel = world.CreateGameObject("Panel");
    panel->transform()->SetParent(canvas->transform());
    auto* rt = panel->AddComponent<RectTransform>();
    rt->sizeDelta = {40, 20};
    panel->transform()->setLocalPosition({20, 140, 0});  // top-left area: x 0..40, y 130..150 from the bottom
    panel->AddComponent<Image>()->color = {1, 1, 1, 1};
    GameObject* label = world.CreateGameObject("Label");
    label->transform()->SetParent(canvas->transform());
    label->AddComponent<RectTransform>()->sizeDelta = {90, 30};
    label->transform()->setLocalPosition({45, 20, 0});
    Text* text = label->AddComponent<Text>();
    text->text = "Hi";
    text->fontSize = 24;
    text->color = {0, 0, 0, 1};
    world.StepFrames(1);

    RenderImage image = Draw();
    // The panel covers heights 130 to 150, which are rows 10 to 30, and the sample is its centre.
    EXPECT_TRUE(Near(image.At(20, 20), 255, 255, 255, 2));  // image rows are top-down
    int dark = 0;
    // The label is 30 high and centred at height 20, so it spans rows 125 to 155. The loop looks
    // at the middle 30 columns.
    for (int y = 125; y < 155; ++y) {
        for (int x = 30; x < 60; ++x) dark += image.At(x, y)[1] < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 20) << "the text's glyphs";

    auto* group = canvas->AddComponent<CanvasGroup>();
    // The group sits on the canvas and fades the panel below it. Half white over green gives red
    // and blue of about 128, and green stays at 255.
    group->alpha = 0.5f;
    image = Draw();
    EXPECT_TRUE(Near(image.At(20, 20), 128, 255, 128, 6));

    RenderRequest noUi;
    noUi.drawUi = false;
    EXPECT_TRUE(Near(Draw(noUi).At(20, 20), 0, 255, 0, 2));
}

// A text is placed through its world transform, as images are: under a parent closed to scale 0 it draws
// nothing, and under a half-scale parent its glyphs and its offset from the parent are halved.
TEST_F(SceneRendererTest, TextFollowsItsParentsScaleAndDrawsNothingWhenClosedToNoArea) {
    quad->SetActive(false);  // only the text is dark on the green background
    GameObject* canvas = world.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* panel = world.CreateGameObject("Panel");
    panel->transform()->SetParent(canvas->transform());
    panel->AddComponent<RectTransform>()->sizeDelta = {90, 160};
    panel->transform()->setLocalPosition({45, 60, 0});
    GameObject* label = world.CreateGameObject("Label");
    label->transform()->SetParent(panel->transform());
    label->AddComponent<RectTransform>()->sizeDelta = {80, 40};
    label->transform()->setLocalPosition({0, 60, 0});
    Text* text = label->AddComponent<Text>();
    text->text = "HHHH";
    text->fontSize = 24;
    text->color = {0, 0, 0, 1};

    // The box starts inside out, so the first dark pixel sets all four edges. If none is found it
    // stays that way, and pixels has to be checked before the edges are used.
    struct Ink {
        int pixels = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    };
    // Scales the panel, steps a frame, draws, and returns the count and bounding box of the dark
    // pixels.
    const auto ink = [&](const Vector3& scale) {
        panel->transform()->setLocalScale(scale);
        world.StepFrames(1);
        const RenderImage image = Draw();
        Ink out;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // The background has full green and the text has none, so the green channel alone
                // tells them apart.
                if (image.At(x, y)[1] >= 100) continue;
                ++out.pixels;
                out.left = std::min(out.left, x);
                out.right = std::max(out.right, x);
                out.top = std::min(out.top, y);
                out.bottom = std::max(out.bottom, y);
            }
        }
        return out;
    };

    const Ink closed = ink(Vector3::Zero());
    EXPECT_EQ(closed.pixels, 0) << "a text under a closed parent";
    // Zero in one axis is enough to leave no area, even though the width is unchanged.
    EXPECT_EQ(ink({1, 0, 1}).pixels, 0) << "a parent flattened to no height";

    const Ink open = ink(Vector3::One());
    // Without ink the width below would come out as -1 - 1048576 + 1, so the test stops here
    // first.
    ASSERT_GT(open.pixels, 40);
    const Ink half = ink({0.5f, 0.5f, 1});
    ASSERT_GT(half.pixels, 0);
    // Both edges are dark pixels themselves, hence the + 1: columns 30 to 59 make a width of 30.
    const float openWidth = static_cast<float>(open.right - open.left + 1);
    const float halfWidth = static_cast<float>(half.right - half.left + 1);
    // The tolerance leaves room for glyph edges that fall on whole pixels at the smaller size.
    EXPECT_NEAR(halfWidth / openWidth, 0.5f, 0.15f);
    EXPECT_NEAR(
        static_cast<float>(half.bottom - half.top + 1) / static_cast<float>(open.bottom - open.top + 1), 0.5f,
        0.15f);
    // Rows are top-down: the label sits 60 above the panel's centre at full scale (row 40), 30 at half
    // (row 70); both stay centred across.
    EXPECT_NEAR((open.top + open.bottom) / 2.0f, 40.0f, 3.0f);
    EXPECT_NEAR((half.top + half.bottom) / 2.0f, 70.0f, 3.0f);
    EXPECT_NEAR((open.left + open.right) / 2.0f, 45.0f, 3.0f);
    EXPECT_NEAR((half.left + half.right) / 2.0f, 45.0f, 3.0f);

    // Closing after the text has been drawn shows that nothing from the earlier frames is left on
    // screen.
    EXPECT_EQ(ink(Vector3::Zero()).pixels, 0) << "closed again";
}

TEST_F(SceneRendererTest, ReadBackIsScaledToTheRequestedSizeAndWrittenAsPng) {
    // Exactly half the screen in each direction, so the pixel at 20, 40 matches 40, 80 at full
    // size, in the red half.
    RenderRequest request;
    request.width = 45;
    request.height = 80;
    const RenderImage small = Draw(request);
    ASSERT_EQ(small.width, 45);
    EXPECT_GT(small.At(20, 40)[0], 150);

    // The process id keeps test processes that run at the same time from writing to the same file.
    const fs::path file =
        fs::temp_directory_path() / ("scene-renderer-" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(world.Service<SceneRenderer>().CaptureToPng(file.string(), request, &error)) << error;
    auto back = RenderImage::ReadPng(file.string(), error);
    ASSERT_TRUE(back) << error;
    // This is a second capture of an unchanged scene, and PNG loses nothing, so the bytes must
    // match exactly. A flipped row order in writing or reading would show here too.
    EXPECT_EQ(back->pixels, small.pixels);
    fs::remove(file);
}

}  // namespace
}  // namespace engine

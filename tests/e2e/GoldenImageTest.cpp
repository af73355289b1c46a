// The shipped module drawn headless and compared with stored pictures (tests/e2e/golden): the lobby
// companion, a restored costume, the angry face's tint and the fitting room with its panel. A picture
// passes when at most kMaxOffShare of its pixels differ from the stored one by more than kLevels in a
// channel. A failing comparison writes the picture and a difference image next to the test log
// (<build>/Testing/Temporary/golden-<name>.actual.png and .diff.png). With COMPANION_UPDATE_GOLDENS=1
// the stored pictures are written instead.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "e2e/ShippedModule.h"
#include "engine/anim/Animator.h"
#include "engine/platform/Screen.h"
#include "engine/render/Material.h"
#include "engine/render/RenderImage.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Button.h"
#include "module/expression/FacialAnimation.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 270, kHeight = 480;  // a quarter of the screen a side: small files, same layout
constexpr int kLevels = 24;
constexpr double kMaxOffShare = 0.01;

const fs::path kGoldenFolder = fs::path(COMPANION_SOURCE_DIR) / "tests/e2e/golden";
const fs::path kLogFolder = fs::path(COMPANION_BINARY_DIR) / "Testing/Temporary";

// The share of pixels off by more than kLevels, and a picture of where: the stored picture dimmed, with
// the pixels that are off in red.
double Compare(const engine::RenderImage& actual, const engine::RenderImage& golden,
               engine::RenderImage& diff) {
    diff = golden;
    size_t off = 0;
    for (size_t i = 0; i < golden.pixels.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(actual.pixels[i + c] - golden.pixels[i + c]));
        const bool bad = worst > kLevels;
        off += bad ? 1 : 0;
        for (int c = 0; c < 3; ++c) diff.pixels[i + c] = static_cast<std::uint8_t>(golden.pixels[i + c] / 4);
        if (bad) diff.pixels[i] = 255;
        diff.pixels[i + 3] = 255;
    }
    return static_cast<double>(off) / static_cast<double>(golden.pixels.size() / 4);
}

class GoldenImages : public shipped::ShippedModule {
protected:
    void SetUp() override {
        ShippedModule::SetUp();
        engine::World probe;
        if (!probe.Service<engine::SceneRenderer>().Available())
            GTEST_SKIP() << "no EGL display on this machine";
    }

    FacialAnimation* Face(const std::string& scene) {
        engine::GameObject* bexo = CompanionIn(scene);
        engine::Transform* face =
            bexo ? bexo->transform()->Find("BEXO_Holder/Bexo_Rig/Spine/HeadBone/Face") : nullptr;
        return face ? face->GetComponent<FacialAnimation>() : nullptr;
    }
    // The idle face's first picture, whatever moment of its blink cycle the run has reached.
    void RestingFace(const std::string& scene) {
        FacialAnimation* face = Face(scene);
        ASSERT_NE(face, nullptr);
        face->SetToIdle();
    }

    void ExpectMatchesGolden(const std::string& name) {
        std::string error;
        auto actual = world().Service<engine::SceneRenderer>().Capture({kWidth, kHeight, true, {}}, &error);
        ASSERT_TRUE(actual) << error;
        const fs::path golden = kGoldenFolder / (name + ".png");
        if (const char* update = std::getenv("COMPANION_UPDATE_GOLDENS");
            update && std::string(update) == "1") {
            fs::create_directories(kGoldenFolder);
            ASSERT_TRUE(actual->WritePng(golden.string(), error)) << error;
            return;
        }
        auto expected = engine::RenderImage::ReadPng(golden.string(), error);
        ASSERT_TRUE(expected) << error << " (COMPANION_UPDATE_GOLDENS=1 writes it)";
        ASSERT_EQ(expected->width, actual->width);
        ASSERT_EQ(expected->height, actual->height);
        engine::RenderImage diff;
        const double share = Compare(*actual, *expected, diff);
        if (share > kMaxOffShare) {
            fs::create_directories(kLogFolder);
            const fs::path actualFile = kLogFolder / ("golden-" + name + ".actual.png");
            const fs::path diffFile = kLogFolder / ("golden-" + name + ".diff.png");
            std::string ignored;
            actual->WritePng(actualFile.string(), ignored);
            diff.WritePng(diffFile.string(), ignored);
            ADD_FAILURE() << name << ": " << share * 100 << "% of the pixels are off by more than " << kLevels
                          << " levels; see " << actualFile << " and " << diffFile;
        }
    }
};

TEST_F(GoldenImages, LobbyShowsTheCompanionCentredBeforeItsBackground) {
    StartModule();
    Frames(30);
    RestingFace("MainScene");
    ExpectMatchesGolden("lobby");
}

TEST_F(GoldenImages, ARestoredCostumeDressesTheCompanionAndRecoloursItsBody) {
    ASSERT_EQ(store->SetEquippedItem(userId, {1, 6, 1, 1}).status, costume::WriteStatus::Ok);  // the knight
    StartModule();
    const size_t applies = log->Count("Mat_BEXO_RightFinger    Knight_ArmsLeg");
    Send("GetUserDataFromReact", shipped::kUserData);
    ASSERT_TRUE(RunUntil([&] { return log->Count("Mat_BEXO_RightFinger    Knight_ArmsLeg") > applies; }));
    engine::GameObject* bexo = CompanionIn("MainScene");
    ASSERT_TRUE(RunUntil([&] { return !SlotContents(bexo, shipped::kHeadSlot).empty(); }));
    Frames(30);
    RestingFace("MainScene");
    ExpectMatchesGolden("lobby_knight");
}

TEST_F(GoldenImages, TheSixthPokeShowsTheAngryFaceInItsRedTint) {
    StartModule();
    const engine::Vector2 centre{static_cast<float>(engine::Screen::Width()) / 2,
                                 static_cast<float>(engine::Screen::Height()) / 2};
    for (int poke = 1; poke <= 6; ++poke) {
        script.Tap(centre);
        while (!script.Idle()) Frames(1);
        Frames(poke < 6 ? 90 : 20);
    }
    FacialAnimation* face = Face("MainScene");
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->ES, FacialAnimation::EmotionState::angry);
    ExpectMatchesGolden("angry");
}

TEST_F(GoldenImages, TheFittingRoomShowsItsPanelUnderTheDressedCompanion) {
    ASSERT_EQ(store->SetEquippedItem(userId, {1, 6, 1, 1}).status, costume::WriteStatus::Ok);  // the knight
    StartModule();
    Send("GetUserDataFromReact", shipped::kUserData);
    ASSERT_TRUE(RunUntil([&] { return log->Count("Mat_BEXO_RightFinger    Knight_ArmsLeg") > 0; }));
    Navigate("shop");
    ASSERT_TRUE(RunUntil([&] { return ShowsScene("FittingRoom_Scene"); }));
    engine::GameObject* bexo = CompanionIn("FittingRoom_Scene");
    // The fitting room's own restore: its slots filled and its materials applied.
    ASSERT_TRUE(RunUntil([&] { return !SlotContents(bexo, shipped::kHeadSlot).empty(); }));
    ASSERT_TRUE(RunUntil([&] { return log->Count("Mat_BEXO_RightFinger    Knight_ArmsLeg") > 1; }));
    auto* button = world().Find("Item_Knight")->GetComponent<engine::Button>();
    ASSERT_TRUE(RunUntil([&] { return button->onClick.listenerCount() > 0; }));
    Frames(90);  // the view's tweens end
    RestingFace("FittingRoom_Scene");
    ExpectMatchesGolden("fitting_room");
}

// Each of the ten body-part materials a costume recolours is drawn on a part of the companion the lobby
// camera sees: recolouring it alone changes the picture there.
TEST_F(GoldenImages, EveryBodyPartMaterialIsSeenOnTheLobbyCompanion) {
    StartModule();
    Frames(30);
    RestingFace("MainScene");
    std::vector<engine::Material*> materials;
    for (engine::Renderer* r : CompanionIn("MainScene")->GetComponentsInChildren<engine::Renderer>(true)) {
        for (engine::Material* m : r->sharedMaterials()) materials.push_back(m);
    }
    auto& renderer = world().Service<engine::SceneRenderer>();
    const auto before = renderer.Capture({kWidth, kHeight, false, {}});
    ASSERT_TRUE(before);
    for (const char* part : {"Mat_BEXO_Head", "Mat_BEXO_Body", "Mat_BEXO_UpperBody", "Mat_BEXO_Centerpoint",
                             "Mat_BEXO_LeftArms", "Mat_BEXO_RightArms", "Mat_BEXO_LeftLeg",
                             "Mat_BEXO_RightLeg", "Mat_BEXO_LeftFinger", "Mat_BEXO_RightFinger"}) {
        SCOPED_TRACE(part);
        auto it = std::find_if(materials.begin(), materials.end(),
                               [&](const engine::Material* m) { return m && m->name() == part; });
        ASSERT_NE(it, materials.end()) << "no renderer of the companion draws it";
        engine::Material& m = **it;
        const engine::Color original = m.GetColor("_BaseColor");
        m.SetColor("_BaseColor", {1, 0, 1, 1});
        const auto after = renderer.Capture({kWidth, kHeight, false, {}});
        m.SetColor("_BaseColor", original);
        ASSERT_TRUE(after);
        int changed = 0;
        for (size_t i = 0; i < after->pixels.size(); i += 4) {
            changed += std::abs(after->pixels[i + 1] - before->pixels[i + 1]) > 40 ? 1 : 0;
        }
        EXPECT_GT(changed, 20);
    }
}

}  // namespace

/*
 * Drives a ColorPicker with simulated touches and with direct setters, then checks its h, s and v,
 * its colour and the number of change notifications. The fixture builds an EventSystem, a canvas
 * and a picker with two image areas whose centres and sizes are given in screen pixels. Touches
 * are queued on the Input service and take effect when Frame steps the world, so a test must call
 * Frame after a touch before it reads the picker. Reported colours collect in changes.
 */
#include "engine/ui/ColorPicker.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

// Compares with a small tolerance because converting between HSV and RGB in floats needn't give
// exact channel values.
void ExpectColourNear(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4);
    EXPECT_NEAR(actual.g, expected.g, 1e-4);
    EXPECT_NEAR(actual.b, expected.b, 1e-4);
    EXPECT_NEAR(actual.a, expected.a, 1e-4);
}

class ColorPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.CreateGameObject("EventSystem")->AddComponent<EventSystem>();
        GameObject* canvas = world.CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* go = world.CreateGameObject("Picker");
        go->transform()->SetParent(canvas->transform(), false);
        go->AddComponent<RectTransform>();
        picker = go->AddComponent<ColorPicker>();
        // Saturation-value box 200 x 200 around (500, 1000); hue bar 40 x 200 around (700, 1000).
        picker->svArea = Area("SV", go, {500, 1000}, {200, 200});
        picker->hueArea = Area("Hue", go, {700, 1000}, {40, 200});
        picker->onColorChanged.AddListener([this](const Color& c) { changes.push_back(c); });
    }

    // Creates an image rectangle centred at the given local position; tests compute their touch
    // points from that centre and size.
    RectTransform* Area(const char* name, GameObject* parent, Vector2 at, Vector2 size) {
        GameObject* go = world.CreateGameObject(name);
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->setLocalPosition({at.x, at.y, 0});
        go->AddComponent<Image>();
        auto* rect = go->AddComponent<RectTransform>();
        rect->sizeDelta = size;
        return rect;
    }

    void Frame() { world.Step(1.0 / 60); }

    World world;
    ColorPicker* picker = nullptr;
    std::vector<Color> changes;
};

TEST_F(ColorPickerTest, PressAndDragInTheBoxPickSaturationAndValue) {
    picker->SetHSV(0, 1, 1);
    // Drops whatever the starting SetHSV reported, so the counts below cover the touches alone.
    changes.clear();

    // The box spans 400 to 600 across and 900 to 1100 up, so x gives (450 - 400) / 200 = 0.25 and
    // y gives (950 - 900) / 200 = 0.25.
    world.Service<engine::Input>().TouchBegin(0, {450, 950});  // a quarter across, a quarter up
    Frame();
    EXPECT_FLOAT_EQ(picker->s, 0.25f);
    EXPECT_FLOAT_EQ(picker->v, 0.25f);
    world.Service<engine::Input>().TouchMove(0, {550, 1050});
    Frame();
    EXPECT_FLOAT_EQ(picker->s, 0.75f);
    EXPECT_FLOAT_EQ(picker->v, 0.75f);
    // Dragging out of the box keeps picking, clamped to its edges.
    world.Service<engine::Input>().TouchMove(0, {900, 1500});
    Frame();
    world.Service<engine::Input>().TouchEnd(0, {900, 1500});
    Frame();
    EXPECT_FLOAT_EQ(picker->s, 1);
    EXPECT_FLOAT_EQ(picker->v, 1);
    // The press and the two moves report one change apiece; the release at the last position adds
    // none.
    ASSERT_EQ(changes.size(), 3u);
    ExpectColourNear(changes.back(), Color::Red());
    ExpectColourNear(picker->color(), Color::Red());
}

TEST_F(ColorPickerTest, TheHueBarPicksAlongItsLongSide) {
    picker->SetHSV(0, 1, 1);
    changes.clear();
    // The bar runs from y = 900 to 1100, so this point is 66.7 / 200 = 1/3 of its height, and hue
    // 1/3 at full saturation and value is green.
    world.Service<engine::Input>().TouchBegin(0, {700, 1000 - 100 + 200.0f / 3});  // a third of the way up
    Frame();
    world.Service<engine::Input>().TouchEnd(0, {700, 1000 - 100 + 200.0f / 3});
    Frame();
    EXPECT_NEAR(picker->h, 1.0f / 3, 1e-5);
    ASSERT_EQ(changes.size(), 1u);
    ExpectColourNear(changes[0], Color::Green());
}

TEST_F(ColorPickerTest, SettingTheSameColourNotifiesNobody) {
    picker->setColor(Color::Blue());
    ASSERT_EQ(changes.size(), 1u);
    ExpectColourNear(picker->color(), Color::Blue());
    picker->setColor(Color::Blue());
    // Writes the picker's own values back, which must not count as a change.
    picker->SetHSV(picker->h, picker->s, picker->v);
    EXPECT_EQ(changes.size(), 1u);
    // Hue has no effect on black: no colour change to report.
    picker->SetHSV(0, 0, 0);
    picker->SetHSV(0.5f, 0, 0);
    // One notification came from blue and one from the first black; the second black differs in
    // hue alone and adds nothing.
    EXPECT_EQ(changes.size(), 2u);
}

}  // namespace
}  // namespace engine

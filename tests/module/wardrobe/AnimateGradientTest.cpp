/*
 * Checks a gradient that runs from start over mid to end colours and back the same way, each of
 * the four legs taking a quarter of the cycle. One test lets a world's clock drive the component
 * and reads the colours from the material; the other asks ColoursAt directly, with no world at
 * all.
 */
#include "module/wardrobe/AnimateGradient.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace {

using engine::Color;

// Interpolated floats may differ in their last digits, so each channel gets a small tolerance.
void ExpectColour(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5);
    EXPECT_NEAR(actual.g, expected.g, 1e-5);
    EXPECT_NEAR(actual.b, expected.b, 1e-5);
    EXPECT_NEAR(actual.a, expected.a, 1e-5);
}

TEST(AnimateGradient, DefaultCycleShowsMidAtFiveAndFifteenAndEndAtTenSeconds) {
    engine::World world;
    auto material = std::make_unique<engine::Material>("Gradient", engine::Shader::Find("Unlit/Gradient"));
    auto* gradient = world.CreateGameObject("Background")->AddComponent<AnimateGradient>();
    gradient->gradientMaterial = material.get();

    const Color black{0, 0, 0, 1};
    const Color midBottom{0.9f, 0.81f, 0.54f, 1};
    const Color endTop{0.73f, 0.93f, 0.95f, 1};
    const Color endBottom{0.13f, 0.41f, 0.51f, 1};
    struct Moment {
        double seconds;
        Color top, bottom;
    };
    const Moment moments[] = {
        {2.5, black, Color::Lerp(black, midBottom, 0.5f)},
        {5, black, midBottom},
        {7.5, Color::Lerp(black, endTop, 0.5f), Color::Lerp(midBottom, endBottom, 0.5f)},
        {10, endTop, endBottom},
        {15, black, midBottom},
        {20, black, black},
    };
    // Quarter-second frames keep the clock exact.
    double now = 0;
    // The world can only move forward, so the moments must be in rising order and multiples of
    // 0.25 s.
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.seconds);
        while (now < m.seconds) {
            world.Step(0.25);
            now += 0.25;
        }
        ExpectColour(material->GetColor("_TopColour"), m.top);
        ExpectColour(material->GetColor("_BottomColour"), m.bottom);
    }
}

TEST(AnimateGradient, ASetDurationAndColoursScaleTheCycle) {
    AnimateGradient gradient;
    gradient.effectDuration = 8;
    gradient.startTopColour = Color::Red();
    gradient.midTopColour = Color::Green();
    gradient.endTopColour = Color::Blue();
    Color top, bottom;
    gradient.ColoursAt(4, top, bottom);
    ExpectColour(top, Color::Blue());
    // With 8 s a leg lasts 2 s. Second 7 is therefore halfway through the last leg, from mid back
    // to start.
    gradient.ColoursAt(7, top, bottom);
    ExpectColour(top, Color::Lerp(Color::Green(), Color::Red(), 0.5f));
    gradient.ColoursAt(8 + 2, top, bottom);  // the next cycle
    ExpectColour(top, Color::Green());
}

}  // namespace

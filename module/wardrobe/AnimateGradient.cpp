/*
 * Works out two gradient colours from the time since the level loaded and writes them to the
 * material each frame. No progress is stored: ColoursAt is a pure function of the elapsed seconds
 * and the colour fields, so edits to the duration or colours show on the next frame.
 */
#include "module/wardrobe/AnimateGradient.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/render/Material.h"

ENGINE_REGISTER_COMPONENT(AnimateGradient)

void AnimateGradient::Describe(engine::TypeBuilder<AnimateGradient>& t) {
    t.Field("gradientMaterial", &AnimateGradient::gradientMaterial)
        .Field("effectDuration", &AnimateGradient::effectDuration)
        .Field("startTopColour", &AnimateGradient::startTopColour)
        .Field("startBottomColour", &AnimateGradient::startBottomColour)
        .Field("midTopColour", &AnimateGradient::midTopColour)
        .Field("midBottomColour", &AnimateGradient::midBottomColour)
        .Field("endTopColour", &AnimateGradient::endTopColour)
        .Field("endBottomColour", &AnimateGradient::endBottomColour);
}

// With a duration of 20 a quarter lasts 5 s. At 27 s, `t` is 7, the leg is 1 and the fraction is
// 2/5, so the result lies 0.4 of the way from mid to end.
void AnimateGradient::ColoursAt(float seconds, engine::Color& top, engine::Color& bottom) const {
    // Written as a negation so that NaN is caught along with zero and negative durations, before
    // the divisions below.
    if (!(effectDuration > 0)) {
        top = startTopColour;
        bottom = startBottomColour;
        return;
    }
    const float t = std::fmod(seconds, effectDuration);
    const float quarter = effectDuration / 4;
    const float fraction = engine::Mathf::Clamp01(std::fmod(t, quarter) / quarter);
    // The cycle's stops: start, mid, end, mid, and start again.
    const engine::Color* tops[] = {&startTopColour, &midTopColour, &endTopColour, &midTopColour,
                                   &startTopColour};
    const engine::Color* bottoms[] = {&startBottomColour, &midBottomColour, &endBottomColour,
                                      &midBottomColour, &startBottomColour};
    int leg = static_cast<int>(t / quarter);
    // Rounding in the division could give 4 just before the cycle ends, and `leg + 1` would then
    // read past the five stops. Negative seconds give leg 0 and a fraction clamped to 0, which is
    // the start colour.
    leg = leg < 0 ? 0 : (leg > 3 ? 3 : leg);
    top = engine::Color::Lerp(*tops[leg], *tops[leg + 1], fraction);
    bottom = engine::Color::Lerp(*bottoms[leg], *bottoms[leg + 1], fraction);
}

void AnimateGradient::Update() {
    engine::Material* material = gradientMaterial.get();
    if (!material) return;
    const engine::TimeState& time = world().time();
    engine::Color top, bottom;
    ColoursAt(static_cast<float>(time.time - time.levelLoadTime), top, bottom);
    material->SetColor("_TopColour", top);
    material->SetColor("_BottomColour", bottom);
}

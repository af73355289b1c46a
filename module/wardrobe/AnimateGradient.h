#pragma once
// The fitting room's animated background: every frame the gradient material's "_TopColour" and
// "_BottomColour" move through one cycle of `effectDuration` seconds (time since the scene loaded): start
// to mid, mid to end, end back to mid, mid back to start, a quarter of the cycle each, blended linearly.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Material;
}

class AnimateGradient : public engine::Component {
    ENGINE_COMPONENT(AnimateGradient, engine::Component)

public:
    static void Describe(engine::TypeBuilder<AnimateGradient>& t);

    engine::Ref<engine::Material> gradientMaterial;
    float effectDuration = 20;
    engine::Color startTopColour{0, 0, 0, 1};
    engine::Color startBottomColour{0, 0, 0, 1};
    engine::Color midTopColour{0, 0, 0, 1};
    engine::Color midBottomColour{0.9f, 0.81f, 0.54f, 1};
    engine::Color endTopColour{0.73f, 0.93f, 0.95f, 1};
    engine::Color endBottomColour{0.13f, 0.41f, 0.51f, 1};

    // The two colours at `seconds` into the cycle.
    void ColoursAt(float seconds, engine::Color& top, engine::Color& bottom) const;

    void Update() override;
};

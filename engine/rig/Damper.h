#pragma once
// The rig's damping: an exponential approach that covers 99 % of a step in `dampTime` seconds, whatever
// the frame rate (the residual after n frames is the product of the per-frame residuals).
#include "engine/core/Math.h"

namespace engine {

class Damper {
public:
    // The part of `initial` to cover this frame; all of it when dampTime is 0 (rigid).
    static float Damp(float initial, float dampTime, float deltaTime) {
        if (dampTime <= 0.0f || deltaTime < 0.0f) return initial;
        constexpr float kLogResidual = 4.60517019f;  // -ln(0.01)
        return initial * (1.0f - Mathf::Exp(-kLogResidual / dampTime * deltaTime));
    }
};

}  // namespace engine

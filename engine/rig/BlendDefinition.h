#pragma once
// How the brain goes from one live virtual camera to the next: a curve and a duration in seconds.
#include "engine/core/Math.h"

namespace engine {

struct BlendDefinition {
    enum class Style { Cut, EaseInOut, Linear };

    Style m_Style = Style::EaseInOut;
    float m_Time = 2;

    bool IsCut() const { return m_Style == Style::Cut || !(m_Time > 0.0f); }
    // Weight of the incoming camera at fraction t of the blend (clamped to [0, 1]); EaseInOut is the
    // smooth step with flat ends, so the midpoint of the time is the midpoint of the way.
    float Weight(float t) const {
        t = Mathf::Clamp01(t);
        switch (m_Style) {
            case Style::Cut:
                return 1.0f;
            case Style::Linear:
                return t;
            case Style::EaseInOut:
                return t * t * (3.0f - 2.0f * t);
        }
        return t;
    }
};

}  // namespace engine

#pragma once
// What a virtual camera asks of the lens: vertical field of view in degrees and the clip planes. The
// defaults are the usual rig's for a new virtual camera.
#include "engine/core/Math.h"

namespace engine {

struct LensSettings {
    float FieldOfView = 40;
    float NearClipPlane = 0.1f;
    float FarClipPlane = 5000;

    static LensSettings Lerp(const LensSettings& a, const LensSettings& b, float t) {
        return {Mathf::Lerp(a.FieldOfView, b.FieldOfView, t),
                Mathf::Lerp(a.NearClipPlane, b.NearClipPlane, t),
                Mathf::Lerp(a.FarClipPlane, b.FarClipPlane, t)};
    }
};

}  // namespace engine

#pragma once
// What a virtual camera produces each frame and the brain shows: a world placement and a lens.
#include "engine/core/Math.h"
#include "engine/rig/LensSettings.h"

namespace engine {

struct CameraState {
    Vector3 position;
    Quaternion rotation;
    LensSettings lens;

    // Position and lens in a straight line, rotation along the shorter arc.
    static CameraState Lerp(const CameraState& a, const CameraState& b, float t) {
        return {Vector3::Lerp(a.position, b.position, t), Quaternion::Slerp(a.rotation, b.rotation, t),
                LensSettings::Lerp(a.lens, b.lens, t)};
    }
};

}  // namespace engine

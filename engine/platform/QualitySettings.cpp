/*
 * Holds the quality settings as plain values in the current world's record; nothing here applies
 * them to a renderer.
 */
#include "engine/platform/QualitySettings.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {
namespace {

struct QualityState {
    int vSyncCount = 0;
    float shadowDistance = 50;
    // Has a shadow distance of its own: SetShadowDistance leaves it alone, so a change meant for
    // both must be made twice.
    RenderPipelineSettings pipeline;
};

QualityState& State() {
    if (World* world = World::Current()) return world->Service<QualityState>();
    static QualityState detached;  // outside any world
    return detached;
}

}  // namespace

int QualitySettings::VSyncCount() {
    return State().vSyncCount;
}

void QualitySettings::SetVSyncCount(int count) {
    // Out-of-range counts are pulled in: 7 becomes 4, -1 becomes 0.
    State().vSyncCount = std::clamp(count, 0, 4);
}

float QualitySettings::ShadowDistance() {
    return State().shadowDistance;
}

void QualitySettings::SetShadowDistance(float distance) {
    State().shadowDistance = distance;
}

RenderPipelineSettings& QualitySettings::RenderPipeline() {
    return State().pipeline;
}

}  // namespace engine

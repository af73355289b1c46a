#pragma once
// Rendering quality knobs the module turns: vertical sync and shadow distance, both in the quality
// settings and in the render pipeline's own settings record. Main thread; the current world's.
namespace engine {

struct RenderPipelineSettings {
    float shadowDistance = 50;
};

class QualitySettings {
public:
    static int VSyncCount();  // 0: off; n: one frame every n refreshes (clamped to 0..4)
    static void SetVSyncCount(int count);
    static float ShadowDistance();
    static void SetShadowDistance(float distance);
    static RenderPipelineSettings& RenderPipeline();
};

}  // namespace engine

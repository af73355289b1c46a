#pragma once
// Scenery the occlusion manager may tint: while it stands between the camera and the companion, its
// renderers draw `colorPropertyName` in `transparentColor` through per-renderer overrides (no material
// is touched); once it leaves the line the overrides are cleared.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/MaterialPropertyBlock.h"

namespace engine {
class Renderer;
}

class OccludableObject : public engine::Component {
    ENGINE_COMPONENT(OccludableObject, engine::Component)

public:
    static void Describe(engine::TypeBuilder<OccludableObject>& t);

    engine::Color transparentColor{1, 1, 1, 0.35f};
    std::string colorPropertyName = "_BaseColor";
    // True: only the renderers on this object; false: those of its children too.
    bool isNotChild = false;
    std::vector<engine::Ref<engine::Renderer>> renderers;
    engine::MaterialPropertyBlock propBlock;
    bool isTransparent = false;

    void Awake() override;
    void OnDisable() override;

    void MakeTransparent();
    void MakeOpaque();
};

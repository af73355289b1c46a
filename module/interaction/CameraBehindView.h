#pragma once
// A see-through object (a tree): swaps the materials of its renderers between the opaque set and the
// see-through set. Reached directly by `cameraSetup` and by name ("ChangetoSeeThrough", "ChangeBackMat")
// from `CameraSeeThrough`.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

class CameraBehindView : public engine::Component {
    ENGINE_COMPONENT(CameraBehindView, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CameraBehindView>& t);

    std::vector<engine::Ref<engine::Material>> OriginalMaterial;
    std::vector<engine::Ref<engine::Material>> See_ThroughMat;
    std::vector<engine::Ref<engine::MeshRenderer>> Contents;

    void ChangetoSeeThrough();
    void ChangeBackMat();

private:
    void Apply(const std::vector<engine::Ref<engine::Material>>& materials);
};

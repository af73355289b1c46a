#pragma once
// A renderer of a mesh deformed by a skeleton (the companion's body).
#include "engine/render/Renderer.h"

namespace engine {

class SkinnedMeshRenderer : public Renderer {
    ENGINE_COMPONENT(SkinnedMeshRenderer, Renderer)
};

}  // namespace engine

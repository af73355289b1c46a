#pragma once
// A renderer of a static mesh.
#include "engine/render/Renderer.h"

namespace engine {

class MeshRenderer : public Renderer {
    ENGINE_COMPONENT(MeshRenderer, Renderer)
};

}  // namespace engine

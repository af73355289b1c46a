/*
 * Registers the component; its geometry and material slots all come from Renderer.
 */
#include "engine/render/MeshRenderer.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(MeshRenderer)

}  // namespace engine

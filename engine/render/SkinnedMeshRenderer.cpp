/*
 * Registers the component and adds no behaviour of its own to Renderer.
 */
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SkinnedMeshRenderer)

}  // namespace engine

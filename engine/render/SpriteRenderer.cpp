/*
 * Registers a flat picture component and lists its sprite, colour and size as described fields.
 */
#include "engine/render/SpriteRenderer.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SpriteRenderer)

void SpriteRenderer::Describe(TypeBuilder<SpriteRenderer>& t) {
    t.Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("size", &SpriteRenderer::size);
}

}  // namespace engine

/*
 * Registers RawImage and binds its texture as a field.
 */
#include "engine/ui/RawImage.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RawImage)

void RawImage::Describe(TypeBuilder<RawImage>& t) {
    t.Field("texture", &RawImage::texture);
}

}  // namespace engine

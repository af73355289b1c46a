/*
 * Registers Image and binds its fields; fillAmount is bound raw, which is why Awake clamps it.
 */
#include "engine/ui/Image.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Image)

void Image::Describe(TypeBuilder<Image>& t) {
    t.Field("sprite", &Image::sprite).Field("fillAmount", &Image::fillAmount_);
}

}  // namespace engine

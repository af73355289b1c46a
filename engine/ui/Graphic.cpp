#include "engine/ui/Graphic.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Graphic)

void Graphic::Describe(TypeBuilder<Graphic>& t) {
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

}  // namespace engine

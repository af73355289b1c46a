/*
 * Registers the canvas component and describes its render mode, camera and sorting order by name.
 */
#include "engine/ui/Canvas.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Canvas)

void Canvas::Describe(TypeBuilder<Canvas>& t) {
    t.Field("renderMode", &Canvas::renderMode)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("sortingOrder", &Canvas::sortingOrder);
}

}  // namespace engine

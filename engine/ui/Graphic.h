#pragma once
// Base of the drawn UI elements (images, texts): a tint and whether it catches pointer input.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Graphic : public Component {
    ENGINE_COMPONENT(Graphic, Component)

public:
    static void Describe(TypeBuilder<Graphic>& t);

    Color color = Color::White();
    bool raycastTarget = true;
};

}  // namespace engine

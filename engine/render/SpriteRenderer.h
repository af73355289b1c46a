#pragma once
// A flat picture in the 3D scene (a speech bubble's background): its sprite and the size it is drawn at,
// in world units.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Texture2D.h"

namespace engine {

class SpriteRenderer : public Component {
    ENGINE_COMPONENT(SpriteRenderer, Component)

public:
    static void Describe(TypeBuilder<SpriteRenderer>& t);

    Ref<Texture2D> sprite;
    Color color = Color::White();
    Vector2 size{1, 1};
};

}  // namespace engine

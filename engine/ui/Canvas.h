#pragma once
// The root of a UI tree and how it is shown: over the screen, in front of a camera, or in the world.
#include "engine/core/Component.h"
#include "engine/render/Camera.h"

namespace engine {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
    ENGINE_COMPONENT(Canvas, Component)

public:
    static void Describe(TypeBuilder<Canvas>& t);

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;  // camera and world modes
    int sortingOrder = 0;
};

}  // namespace engine

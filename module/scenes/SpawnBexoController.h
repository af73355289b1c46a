#pragma once
// On the AR reticle: a press on its collider places the companion through the placement manager.
#include "engine/core/Component.h"

namespace engine {
class PointerEventData;
}
class PlacementManager;

class SpawnBexoController : public engine::Component {
    ENGINE_COMPONENT(SpawnBexoController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<SpawnBexoController>& t);

    engine::Ref<PlacementManager> PM;

    void OnPointerDown(engine::PointerEventData* eventData);
};

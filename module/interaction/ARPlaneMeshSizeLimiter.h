#pragma once
// Beside the plane tracker: removes every tracked plane on request (a button).
#include "engine/core/Component.h"

namespace engine {
class PlaneTracker;
}

class ARPlaneMeshSizeLimiter : public engine::Component {
    ENGINE_COMPONENT(ARPlaneMeshSizeLimiter, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ARPlaneMeshSizeLimiter>& t);

    engine::Ref<engine::PlaneTracker> arPlaneManager;
    float maxPlaneWidth = 2;
    float maxPlaneHeight = 2;

    void Awake() override;
    void RemoveAllPlanes();
};

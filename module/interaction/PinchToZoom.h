#pragma once
// Two-finger pinch: scales `targetObject` by the change of the distance between the fingers, each axis
// kept within [minScale, maxScale].
#include "engine/core/Component.h"

class PinchToZoom : public engine::Component {
    ENGINE_COMPONENT(PinchToZoom, engine::Component)

public:
    static void Describe(engine::TypeBuilder<PinchToZoom>& t);

    engine::Ref<engine::GameObject> targetObject;
    float zoomSpeed = 0.1f;
    float minScale = 0.5f;
    float maxScale = 3;
    float previousDistance = 0;
    bool isPinching = false;

    void Update() override;

private:
    void ScaleBy(float distanceDelta);
};

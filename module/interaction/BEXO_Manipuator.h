#pragma once
// Direct manipulation of its object: one finger (or the left mouse button) drags it across the screen,
// two fingers scale it by their spread, the mouse wheel scales it too; its world position is shown in
// `txtfield`.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Text.h"

class BEXO_Manipuator : public engine::Component {
    ENGINE_COMPONENT(BEXO_Manipuator, engine::Component)

public:
    static void Describe(engine::TypeBuilder<BEXO_Manipuator>& t);

    engine::Vector3 offset;
    float initialDistance = 0;  // pixels
    engine::Vector3 initialScale{1, 1, 1};
    float minScale = 0;
    float maxScale = 0;
    float dragSpeed = 1;
    engine::Ref<engine::Text> txtfield;

    void Update() override;

private:
    // The screen point unprojected at the main camera's near-clip distance; false without a main camera.
    static bool ScreenToWorld(const engine::Vector2& screenPoint, engine::Vector3& out);
    void MoveTowards(const engine::Vector3& target);
    engine::Vector3 ClampScale(const engine::Vector3& scale) const;
};

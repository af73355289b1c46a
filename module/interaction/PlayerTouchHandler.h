#pragma once
// Poke and rub gestures on the companion, from the pointer events of its collider: a release within
// `pokeTimeThreshold` and `pokeDistanceThreshold` is a poke; more than `rubDistanceThreshold` of path after
// more than `rubTimeThreshold` of press is a rub (once per press). Horizontal drags raise the lobby
// controller's `IsRotating` until the release. Nothing is recognised while chat mode is on; enabled only in
// the lobby.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class PointerEventData;
}
class DeafultModeController;

class PlayerTouchHandler : public engine::Component {
    ENGINE_COMPONENT(PlayerTouchHandler, engine::Component)

public:
    static void Describe(engine::TypeBuilder<PlayerTouchHandler>& t);

    engine::Ref<DeafultModeController> controller;
    engine::Vector2 startTouchPos;
    float touchStartTime = 0;
    float movementAccumulated = 0;
    bool isRubbing = false;
    float pokeTimeThreshold = 0.3f;
    float pokeDistanceThreshold = 15;
    float rubTimeThreshold = 1.5f;
    float rubDistanceThreshold = 50;

    void Start() override;

    // Pointer callbacks; a disabled handler ignores them.
    void OnPointerDown(engine::PointerEventData* eventData);
    void OnDrag(engine::PointerEventData* eventData);
    void OnPointerUp(engine::PointerEventData* eventData);
};

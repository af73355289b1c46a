/*
 * Sorts pointer events into pokes, rubs and horizontal turns and passes them to the mode
 * controller. OnPointerDown resets the per-press state, OnDrag accumulates movement and may raise
 * a rub or turn the object, and OnPointerUp decides on a poke and clears the state. `isRubbing`
 * keeps the gestures apart: once set, it blocks both turning and the poke until the release.
 */
#include "module/interaction/PlayerTouchHandler.h"

#include "engine/core/Time.h"
#include "engine/input/PointerEventData.h"
#include "engine/log/Log.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"

using engine::Log;
using engine::Time;

ENGINE_REGISTER_COMPONENT(PlayerTouchHandler)

void PlayerTouchHandler::Describe(engine::TypeBuilder<PlayerTouchHandler>& t) {
    t.Field("pokeTimeThreshold", &PlayerTouchHandler::pokeTimeThreshold)
        .Field("pokeDistanceThreshold", &PlayerTouchHandler::pokeDistanceThreshold)
        .Field("rubTimeThreshold", &PlayerTouchHandler::rubTimeThreshold)
        .Field("rubDistanceThreshold", &PlayerTouchHandler::rubDistanceThreshold)
        .Method("OnPointerDown", &PlayerTouchHandler::OnPointerDown)
        .Method("OnDrag", &PlayerTouchHandler::OnDrag)
        .Method("OnPointerUp", &PlayerTouchHandler::OnPointerUp);
}

void PlayerTouchHandler::Start() {
    // The controller is found by object name. If it is missing, gestures are still detected and
    // logged but have no effect.
    engine::GameObject* main = engine::GameObject::Find("MainController");
    controller = main ? main->GetComponent<DeafultModeController>() : nullptr;
}

void PlayerTouchHandler::OnPointerDown(engine::PointerEventData* eventData) {
    if (!eventData || !isActiveAndEnabled()) return;
    startTouchPos = eventData->position;
    touchStartTime = Time::time();
    isRubbing = false;
    movementAccumulated = 0;
}

void PlayerTouchHandler::OnDrag(engine::PointerEventData* eventData) {
    if (!eventData || !isActiveAndEnabled() || ChatModeController::_isChat) return;
    const engine::Vector2 position = eventData->position;
    const float dx = position.x - startTouchPos.x;
    const float dy = position.y - startTouchPos.y;
    // Sums the length of the path, not the distance from the press: 30 to the right and 25 back
    // give 55, which passes the default threshold of 50 although the finger ends only 5 away.
    movementAccumulated += engine::Mathf::Sqrt(dx * dx + dy * dy);

    DeafultModeController* mode = controller.get();
    // Tested before the turn below, so the drag event that completes a rub no longer rotates the
    // object.
    if (!isRubbing && movementAccumulated > rubDistanceThreshold &&
        Time::time() - touchStartTime > rubTimeThreshold) {
        isRubbing = true;
        Log::Info("[PlayerTouchHandler] Rub detected!");
        if (mode) mode->HandleRub();
    }
    if (engine::Mathf::Abs(dx) > engine::Mathf::Abs(dy) && !isRubbing && mode) {
        mode->RotateObject(dx * mode->rotationSpeed * Time::deltaTime());
        mode->IsRotating = true;
    }
    // Moves the origin to the current point, so the next dx and dy cover only the step since this
    // event.
    startTouchPos = position;
}

void PlayerTouchHandler::OnPointerUp(engine::PointerEventData* eventData) {
    if (!eventData || !isActiveAndEnabled()) return;
    const engine::Vector2 position = eventData->position;
    DeafultModeController* mode = controller.get();
    // The limits are inclusive here, while a rub must exceed its own.
    if (!ChatModeController::_isChat && !isRubbing && Time::time() - touchStartTime <= pokeTimeThreshold &&
        engine::Vector2::Distance(startTouchPos, position) <= pokeDistanceThreshold) {
        Log::Info("[PlayerTouchHandler] Poke detected!");
        if (mode) mode->HandlePoke(position);
    }
    // The reset stands outside the poke test, so a press during which chat mode came on also ends
    // with `IsRotating` cleared.
    movementAccumulated = 0;
    isRubbing = false;
    if (mode) mode->IsRotating = false;
}

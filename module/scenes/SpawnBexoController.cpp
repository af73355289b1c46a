/*
 * Passes a pointer press on to the placement manager and ignores the event data; with PM unset,
 * the press does nothing.
 */
#include "module/scenes/SpawnBexoController.h"

#include "engine/input/PointerEventData.h"
#include "module/interaction/PlacementManager.h"

ENGINE_REGISTER_COMPONENT(SpawnBexoController)

void SpawnBexoController::Describe(engine::TypeBuilder<SpawnBexoController>& t) {
    t.Field("PM", &SpawnBexoController::PM).Method("OnPointerDown", &SpawnBexoController::OnPointerDown);
}

void SpawnBexoController::OnPointerDown(engine::PointerEventData*) {
    if (PM) PM->ClickToPlace();
}

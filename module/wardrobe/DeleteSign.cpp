/*
 * Start schedules the delayed destruction of the object carrying this component.
 */
#include "module/wardrobe/DeleteSign.h"

#include "engine/core/World.h"

ENGINE_REGISTER_COMPONENT(DeleteSign)

void DeleteSign::Start() {
    world().Destroy(gameObject(), kLifetimeSeconds);
}

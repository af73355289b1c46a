/*
 * Asks the static arSupported hook once, in Start, and goes to one of two named scenes.
 */
#include "module/wardrobe/CheckAvailability.h"

#include "engine/core/SceneManager.h"
#include "engine/core/World.h"

ENGINE_REGISTER_COMPONENT(CheckAvailability)

void CheckAvailability::Describe(engine::TypeBuilder<CheckAvailability>& t) {
    t.Field("arSceneName", &CheckAvailability::arSceneName)
        .Field("nonArSceneName", &CheckAvailability::nonArSceneName);
}

void CheckAvailability::Start() {
    // Calling an empty std::function throws, so the hook is tested before it is called.
    const bool supported = arSupported && arSupported();
    world().sceneManager().LoadScene(supported ? arSceneName : nonArSceneName);
}

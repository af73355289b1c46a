/*
 * Fills a target object with add-on instances. AttachingTarget stores a new target and spawns at
 * once, while SpawningAddons uses the stored one and does nothing without it. Each call
 * instantiates the whole list again, because earlier instances are neither tracked nor removed:
 * two calls with three templates can leave six children.
 */
#include "module/interaction/BEXO_Addon_Controller.h"

#include "engine/core/Transform.h"
#include "engine/log/Log.h"

ENGINE_REGISTER_COMPONENT(BEXO_Addon_Controller)

void BEXO_Addon_Controller::Describe(engine::TypeBuilder<BEXO_Addon_Controller>& t) {
    t.Field("Target_BEXO", &BEXO_Addon_Controller::Target_BEXO)
        .Field("Addons", &BEXO_Addon_Controller::Addons)
        .Method("AttachingTarget", &BEXO_Addon_Controller::AttachingTarget)
        .Method("SpawningAddons", &BEXO_Addon_Controller::SpawningAddons);
}

void BEXO_Addon_Controller::AttachingTarget(engine::GameObject* target) {
    Target_BEXO = target;
    SpawningAddons();
}

void BEXO_Addon_Controller::SpawningAddons() {
    engine::Log::Info("spawinng addons");
    engine::GameObject* target = Target_BEXO.get();
    if (!target) return;
    for (const auto& addon : Addons) {
        const engine::ObjectTemplate* prefab = addon.get();
        if (!prefab) continue;
        engine::GameObject* instance = prefab->Instantiate(world(), target->transform());
        if (instance) instance->setName(prefab->name());
    }
}

#pragma once
// Spawns extra objects (add-ons) under the companion, each named as its template.
#include <vector>

#include "engine/content/ObjectTemplate.h"
#include "engine/core/Component.h"

class BEXO_Addon_Controller : public engine::Component {
    ENGINE_COMPONENT(BEXO_Addon_Controller, engine::Component)

public:
    static void Describe(engine::TypeBuilder<BEXO_Addon_Controller>& t);

    engine::Ref<engine::GameObject> Target_BEXO;
    std::vector<engine::Ref<engine::ObjectTemplate>> Addons;

    void AttachingTarget(engine::GameObject* target);
    // The spawning step: one instance of each add-on, in order, under `Target_BEXO`.
    void SpawningAddons();
};

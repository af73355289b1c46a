#pragma once
// Copies cached object templates into this component's scene, one per frame, then announces the companion
// to the costume data on "FittingRoomController".
#include <vector>

#include "engine/core/Component.h"

class AddressableSpawning : public engine::Component {
    ENGINE_COMPONENT(AddressableSpawning, engine::Component)

public:
    std::vector<engine::AssetReference> templateReferences;
    std::vector<engine::Ref<engine::GameObject>> spawnedInstances;
    bool alreadySpawned = false;

    static void Describe(engine::TypeBuilder<AddressableSpawning>& t);
    void Start() override;

    void StartSpawning();
    engine::Task SpawnFromCache();
    void CleanupSpawned();
};

/*
 * Turns cached templates into live objects in this component's scene, then starts the costume
 * data's own start-up coroutine. Templates are read from the cache by runtime key, so they must be
 * registered before this runs; a missing one is logged and passed over. The flag alreadySpawned
 * makes StartSpawning do nothing once a spawn has begun, until CleanupSpawned resets it.
 */
#include "module/scenes/AddressableSpawning.h"

#include "engine/content/Content.h"
#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/TextFormat.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/scenes/AssetCacheManager.h"
#include "module/wardrobe/CharacterCostumeData.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(AddressableSpawning)

void AddressableSpawning::Describe(engine::TypeBuilder<AddressableSpawning>& t) {
    t.Field("templateReferences", &AddressableSpawning::templateReferences)
        .Method("StartSpawning", &AddressableSpawning::StartSpawning)
        .Method("CleanupSpawned", &AddressableSpawning::CleanupSpawned);
}

void AddressableSpawning::Start() {
    engine::Scene* scene = gameObject()->scene();
    Log::Info("Spawning from cache in scene: " + (scene ? scene->name() : std::string()));
    StartCoroutine(SpawnFromCache());
}

void AddressableSpawning::StartSpawning() {
    if (alreadySpawned) return;
    StartCoroutine(SpawnFromCache());
}

engine::Task AddressableSpawning::SpawnFromCache() {
    // Set before the first wait, so a StartSpawning call made while entries are still being copied
    // is turned away.
    alreadySpawned = true;
    for (size_t i = 0; i < templateReferences.size(); ++i) {
        const std::string key = templateReferences[i].RuntimeKey();
        engine::ObjectTemplate* cached = AssetCacheManager::GetTemplate(key);
        Log::Info("Spawning key: " + key + ", Found in cache: " + engine::FormatBool(cached != nullptr));
        if (cached) {
            engine::GameObject* copy = cached->Instantiate(world(), gameObject()->scene());
            spawnedInstances.emplace_back(copy);
        } else {
            Log::Warning("Template not found in cache: " + key);
        }
        // Waiting after each entry, found or not, spreads the cost: 10 references take 10 frames,
        // and the costume step below runs after the last of them.
        co_await engine::NextFrame{};
    }
    engine::GameObject* frc = engine::GameObject::Find("FittingRoomController");
    auto* costume = frc ? frc->GetComponent<CharacterCostumeData>() : nullptr;
    if (costume) {
        // Started on the costume component and not awaited, so this coroutine ends without waiting
        // for it.
        costume->StartCoroutine(costume->OnGameInitialized());
    } else {
        Log::Warning("⚠️ FittingRoomController or CharacterCostumeData not found!");
    }
}

void AddressableSpawning::CleanupSpawned() {
    for (auto& instance : spawnedInstances) {
        // An instance already destroyed elsewhere tests false here and is passed over.
        if (instance) world().Destroy(instance.get());
    }
    spawnedInstances.clear();
    alreadySpawned = false;
}

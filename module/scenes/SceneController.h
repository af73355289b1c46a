/*
 * Declares the state and the coroutine-based loading interface of the scene switch. Two asset
 * references and two scene-instance handles cover the pair of scenes, and SceneOf leads from a
 * handle to a raw scene pointer. That pointer is what the activate, deactivate and lookup methods
 * take, and it also keys the maps of paused audio and particles. Methods that return engine::Task
 * can spread their work over several frames, so progress, the active scene name and the transition
 * flag live in members and events rather than in return values.
 */
#pragma once
// The one persistent scene controller: loads "MainScene" and "FittingRoom_Scene" through the content
// catalogue, keeps their handles, and switches between them. With the two-scene strategy both stay loaded
// and a switch swaps their root objects (pausing and resuming what plays there) in one frame.
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {
class AudioSource;
class CanvasGroup;
class GameObject;
class Image;
class ParticleSystem;
class Scene;
class Text;
}  // namespace engine

class SceneController : public engine::Component {
    ENGINE_COMPONENT(SceneController, engine::Component)

public:
    static inline const std::string MainRoomSceneIndex = "MainScene";
    static inline const std::string FittingRoomSceneIndex = "FittingRoom_Scene";
    // Shared by the whole program and null until it is assigned, so code that may run early must
    // check it before use.
    static inline SceneController* Instance = nullptr;

    engine::Ref<engine::CanvasGroup> LoadingScreen;
    engine::Ref<engine::Image> LoadingCircle;
    std::vector<engine::Ref<engine::GameObject>> ListofItem;
    engine::Ref<engine::Text> loadingProgressText;
    engine::AssetReference MainScene_Asset;
    engine::AssetReference FittingRoom_Asset;
    bool preloadBothScenes = true;
    int memoryThresholdMB = 4000;
    engine::AsyncHandle<engine::SceneInstance> mainSceneHandle;
    engine::AsyncHandle<engine::SceneInstance> customizationSceneHandle;
    // Keyed by text alone: one key holds one object, so objects of the same name in two scenes
    // need different keys.
    std::unordered_map<std::string, engine::Ref<engine::GameObject>> cachedObjects;
    // Keyed by the scene's address, which does not keep the scene alive; an entry has meaning only
    // while that scene exists.
    std::map<const engine::Scene*, std::vector<engine::Ref<engine::AudioSource>>> scenePausedAudio;
    std::map<const engine::Scene*, std::vector<engine::Ref<engine::ParticleSystem>>> scenePausedParticles;
    engine::Event<std::string> OnSceneTransitionStart;
    engine::Event<std::string> OnSceneTransitionComplete;
    engine::Event<float> OnLoadingProgress;
    engine::Event<std::string> OnLoadingError;
    std::string currentActiveSceneName;
    bool isTransitioning = false;

    static void Describe(engine::TypeBuilder<SceneController>& t);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    void SwitchToCustomizationScene();
    void SwitchToMainScene();
    void LoadAddressableScene(std::string sceneName);
    engine::Task LoadMultiScenesAsync();
    void StartLoadingCustmization();
    // Taken by value so that the coroutine has its own copy; a reference could dangle once the
    // task suspends and the caller moves on.
    engine::Task LoadSingleSceneAsync(engine::AssetReference sceneAsset);
    void LoadSingleSceneOnDemand(const std::string& sceneName);
    engine::Task UnloadLoadingScene(engine::Ref<engine::Scene> loadingScene);
    engine::Task HandleLoadFailure();
    engine::Task SetSceneActiveNextFrame(engine::Ref<engine::Scene> targetScene,
                                         std::string sceneFriendlyName);
    void DeactivateSceneObjects(engine::Scene* scene);
    void ActivateSceneObjects(engine::Scene* scene);

    bool AreHandlesValid() const;
    bool IsSceneLoaded(const std::string& sceneName) const;
    std::string GetCurrentActiveScene() const { return currentActiveSceneName; }

    void InitializeSceneCache();
    void CacheObjectInScene(engine::Scene* scene, const std::string& objectName);
    engine::GameObject* FindInSceneCached(engine::Scene* scene, const std::string& objectName);
    // Being const, this lookup cannot add to cachedObjects, whereas FindInSceneCached can.
    engine::GameObject* FindInScene(engine::Scene* scene, const std::string& objectName) const;
    static engine::GameObject* FindInChildrenRecursive(engine::GameObject* parent,
                                                       const std::string& targetName);

    void ShowLoadingScreen(bool show);
    void UpdateLoadingProgress(float progress);
    void ForceGarbageCollection();
    void DebugLogSceneInfo();

private:
    engine::Task LoadMainSceneAsync();
    engine::Task LoadCustomizationSceneAsync();
    void ApplyPreloadStrategy();
    static engine::Scene* SceneOf(const engine::AsyncHandle<engine::SceneInstance>& handle);
};

/*
 * Keeps two scenes loaded side by side and switches between them by turning their root objects off
 * and on. The load coroutines fill mainSceneHandle and customizationSceneHandle; a switch resolves
 * both through SceneOf, pauses and hides one scene, shows and resumes the other, and changes the
 * active scene a frame later. currentActiveSceneName records which scene is showing, and
 * isTransitioning is raised while a load runs. The paused sounds and particles are remembered per
 * scene between the two halves of a switch.
 */
#include "module/scenes/SceneController.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/TextFormat.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "module/wardrobe/CharacterCostumeData.h"

using engine::AsyncOperationStatus;
using engine::Log;

ENGINE_REGISTER_COMPONENT(SceneController)

void SceneController::Describe(engine::TypeBuilder<SceneController>& t) {
    t.Field("LoadingScreen", &SceneController::LoadingScreen)
        .Field("LoadingCircle", &SceneController::LoadingCircle)
        .Field("ListofItem", &SceneController::ListofItem)
        .Field("loadingProgressText", &SceneController::loadingProgressText)
        .Field("MainScene_Asset", &SceneController::MainScene_Asset)
        .Field("FittingRoom_Asset", &SceneController::FittingRoom_Asset)
        .Field("preloadBothScenes", &SceneController::preloadBothScenes)
        .Field("memoryThresholdMB", &SceneController::memoryThresholdMB)
        .Method("SwitchToCustomizationScene", &SceneController::SwitchToCustomizationScene)
        .Method("SwitchToMainScene", &SceneController::SwitchToMainScene)
        .Method("StartLoadingCustmization", &SceneController::StartLoadingCustmization)
        .Method("LoadAddressableScene", &SceneController::LoadAddressableScene)
        .Method("DebugLogSceneInfo", &SceneController::DebugLogSceneInfo)
        .Method("ForceGarbageCollection", &SceneController::ForceGarbageCollection);
}

// Gives null for a load that was not started, has not finished or has failed, so callers need just
// one null test. The result is read after the three checks have passed.
engine::Scene* SceneController::SceneOf(const engine::AsyncHandle<engine::SceneInstance>& handle) {
    if (!handle.IsValid() || !handle.IsDone() || handle.Status() != AsyncOperationStatus::Succeeded)
        return nullptr;
    return handle.Result().scene;
}

void SceneController::Awake() {
    // A second controller, for instance from a scene that is loaded again, removes its own object
    // and returns before it can replace Instance or change anything else.
    if (Instance && Instance != this) {
        world().Destroy(gameObject());
        return;
    }
    Instance = this;
    // Keeps this object and its scene handles alive through a Single-mode load; LoadMainSceneAsync
    // replaces the scene it started in and still has work to do afterwards.
    world().sceneManager().DontDestroyOnLoad(gameObject());
    ApplyPreloadStrategy();
}

// The tests can turn preloading off but not on, so a false set beforehand stays false. The
// comparison is strict: with a threshold of 3000, a device reporting 2999 loses preloading and one
// reporting 3000 keeps it.
void SceneController::ApplyPreloadStrategy() {
    const int systemMemory = engine::DeviceInfo::SystemMemorySize();
    if (systemMemory < memoryThresholdMB) {
        preloadBothScenes = false;
        Log::Info("System memory (" + std::to_string(systemMemory) +
                  "MB) below threshold. Disabling preload.");
    }
    // Both conditions are needed: a phone reporting 999 loses preloading, a phone reporting 1000
    // keeps it, and a desktop reporting 512 is not affected by this test.
    if (engine::Application::IsMobilePlatform() && engine::DeviceInfo::GraphicsMemorySize() < 1000) {
        preloadBothScenes = false;
        Log::Info("Mobile platform with low graphics memory. Disabling preload.");
    }
}

void SceneController::Start() {
    for (auto& item : ListofItem) {
        if (item) item->SetActive(false);
    }
}

void SceneController::OnDestroy() {
    // The comparison matters for a rejected second controller: its destruction must not clear the
    // pointer to the one that stays.
    if (Instance == this) Instance = nullptr;
    if (mainSceneHandle.IsValid()) engine::Content::Release(mainSceneHandle);
    if (customizationSceneHandle.IsValid()) engine::Content::Release(customizationSceneHandle);
    cachedObjects.clear();
    scenePausedAudio.clear();
    scenePausedParticles.clear();
}

void SceneController::OnApplicationPause(bool paused) {
    if (paused) ForceGarbageCollection();
}

// ---------------------------------------------------------------------------------------------------------
// Switches

void SceneController::SwitchToCustomizationScene() {
    if (!preloadBothScenes) {
        LoadSingleSceneOnDemand(FittingRoomSceneIndex);
        return;
    }
    if (currentActiveSceneName == FittingRoomSceneIndex) {
        Log::Info("Already in customization scene.");
        return;
    }
    OnSceneTransitionStart.Invoke("FittingRoom");
    engine::Scene* mainScene = SceneOf(mainSceneHandle);
    engine::Scene* fittingRoom = SceneOf(customizationSceneHandle);
    if (fittingRoom) {
        Log::Info("Switching to: " + fittingRoom->name() +
                  ", isLoaded: " + engine::FormatBool(fittingRoom->isLoaded()) +
                  ", IsValid: " + engine::FormatBool(fittingRoom->IsValid()));
    } else {
        Log::Info("Switching to: , isLoaded: False, IsValid: False");
    }
    // Both scenes must be there before anything changes, since hiding one without being able to
    // show the other would leave nothing visible.
    if (mainScene && fittingRoom && fittingRoom->isLoaded() && fittingRoom->IsValid()) {
        // Hiding comes first, so the old scene's sound is paused before the new scene's sound
        // resumes.
        DeactivateSceneObjects(mainScene);
        ActivateSceneObjects(fittingRoom);
        // Updated at once and not in the delayed coroutine, so a second call within the same frame
        // takes the early return above.
        currentActiveSceneName = FittingRoomSceneIndex;
        StartCoroutine(SetSceneActiveNextFrame(engine::Ref<engine::Scene>(fittingRoom), "FittingRoom"));
    } else {
        Log::Error("Customization scene is not ready.");
    }
}

void SceneController::SwitchToMainScene() {
    if (!preloadBothScenes) {
        LoadSingleSceneOnDemand(MainRoomSceneIndex);
        return;
    }
    if (currentActiveSceneName == MainRoomSceneIndex) {
        Log::Info("Already in main scene.");
        return;
    }
    OnSceneTransitionStart.Invoke("Main");
    engine::Scene* mainScene = SceneOf(mainSceneHandle);
    engine::Scene* fittingRoom = SceneOf(customizationSceneHandle);
    if (!mainScene || !fittingRoom) return;  // dropped without a message
    DeactivateSceneObjects(fittingRoom);
    ActivateSceneObjects(mainScene);
    currentActiveSceneName = MainRoomSceneIndex;
    // Runs after the main scene's roots are back on, so the costume update does not work on a
    // hidden scene. The lookup goes through the cache because it is repeated on each return.
    if (engine::GameObject* frc = FindInSceneCached(mainScene, "FittingRoomController")) {
        if (auto* costume = frc->GetComponent<CharacterCostumeData>()) costume->ReturnBackAndUpdateCostume();
    }
    StartCoroutine(SetSceneActiveNextFrame(engine::Ref<engine::Scene>(mainScene), "Main"));
}

// Both arguments are held by the coroutine because they are used after the wait. The scene
// reference reads as null if the scene has gone by then; the active scene is left alone in that
// case, but completion is still announced.
engine::Task SceneController::SetSceneActiveNextFrame(engine::Ref<engine::Scene> targetScene,
                                                      std::string sceneFriendlyName) {
    co_await engine::NextFrame{};
    if (targetScene) world().sceneManager().SetActiveScene(targetScene.get());
    OnSceneTransitionComplete.Invoke(sceneFriendlyName);
}

namespace {

// Where an object sits in its scene: its root's index, then the sibling index of each object on the way
// down. Ordering by this key is the order of a depth-first, pre-order walk of the roots in order.
std::vector<size_t> TreeKey(const engine::Transform& t) {
    // Collected from the object upwards and then reversed: the third child of the second root
    // gives {2, 1}, which becomes {1, 2}. Vectors compare element by element with a prefix first,
    // so a parent sorts before its children.
    std::vector<size_t> key;
    for (const engine::Transform* at = &t; at; at = at->parent()) key.push_back(at->GetSiblingIndex());
    std::reverse(key.begin(), key.end());
    return key;
}

// A component's key: its object's (each index one up), then 0 and its index on the object, so that an
// object's components come before its children, as in the walk.
std::vector<size_t> TreeKey(const engine::Component& c) {
    std::vector<size_t> key = TreeKey(*c.transform());
    // Raising the indices frees 0 to mean "a component of this object". For an object at {1, 2},
    // component 0 gets {2, 3, 0, 0}, while component 0 of its first child gets {2, 3, 1, 0, 0} and
    // sorts after it.
    for (size_t& k : key) ++k;
    key.push_back(0);
    const auto& comps = c.gameObject()->components();
    for (size_t i = 0; i < comps.size(); ++i) {
        if (comps[i].get() == &c) key.push_back(i);
    }
    return key;
}

// The playing components of type T on active objects of the scene, by root, each root's in walk order.
// The world knows its few sources and systems, so a switch does not walk the scene's objects to find them.
template <class T>
std::unordered_map<const engine::GameObject*, std::vector<engine::Ref<T>>> PlayingByRoot(
    engine::Scene& scene) {
    // Plain pointers are enough here because nothing is switched off or destroyed while this list
    // is built and sorted. The result holds Ref values, which the caller needs once it starts
    // deactivating roots.
    std::vector<std::pair<std::vector<size_t>, T*>> found;
    for (T* c : scene.world().ComponentsOf<T>()) {
        const engine::GameObject* go = c->gameObject();
        if (go->scene() == &scene && go->activeInHierarchy() && c->isPlaying())
            found.emplace_back(TreeKey(*c), c);
    }
    // Puts the components in tree order whatever order ComponentsOf gives. Grouping them
    // afterwards appends in that order, so each root's list stays sorted.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::unordered_map<const engine::GameObject*, std::vector<engine::Ref<T>>> byRoot;
    for (auto& [key, c] : found) byRoot[c->transform()->root()->gameObject()].push_back(c);
    return byRoot;
}

}  // namespace

// Pauses what is playing, remembers it under the scene, and switches the roots off;
// ActivateSceneObjects reads the same two maps to resume. The playing components are gathered
// before any root goes off, because PlayingByRoot ignores inactive objects.
void SceneController::DeactivateSceneObjects(engine::Scene* scene) {
    if (!scene || !scene->IsValid()) return;
    std::vector<engine::Ref<engine::AudioSource>> audio;
    std::vector<engine::Ref<engine::ParticleSystem>> particles;
    auto playingAudio = PlayingByRoot<engine::AudioSource>(*scene);
    auto playingParticles = PlayingByRoot<engine::ParticleSystem>(*scene);
    for (engine::GameObject* root : scene->GetRootGameObjects()) {
        if (!root) continue;
        // Asked again here: deactivating an earlier root may have stopped or destroyed one.
        if (auto it = playingAudio.find(root); it != playingAudio.end()) {
            for (auto& source : it->second) {
                if (source && source->gameObject()->activeInHierarchy() && source->isPlaying()) {
                    source->Pause();
                    // Listed just when this call paused it, so a source that was already silent
                    // stays silent when the scene returns.
                    audio.push_back(source);
                }
            }
        }
        // Each system on its own: nested ones are listed too, and a parent's pause or play must not reach a
        // child that was stopped.
        if (auto it = playingParticles.find(root); it != playingParticles.end()) {
            for (auto& ps : it->second) {
                if (ps && ps->gameObject()->activeInHierarchy() && ps->isPlaying()) {
                    ps->Pause(false);
                    particles.push_back(ps);
                }
            }
        }
        // Must follow the two pause loops: once the root is off, its objects are no longer active
        // in the hierarchy and the checks above would pass them over.
        root->SetActive(false);
    }
    // Replaces the scene's earlier lists instead of adding to them. A second call in a row finds
    // the objects inactive and stores empty lists, so pair each deactivation with an activation.
    scenePausedAudio[scene] = std::move(audio);
    scenePausedParticles[scene] = std::move(particles);
}

void SceneController::ActivateSceneObjects(engine::Scene* scene) {
    if (!scene || !scene->IsValid()) return;
    // Roots come back before anything resumes, so sounds and particle systems restart on objects
    // that can be active again.
    for (engine::GameObject* root : scene->GetRootGameObjects()) {
        if (root) root->SetActive(true);
    }
    if (auto it = scenePausedAudio.find(scene); it != scenePausedAudio.end()) {
        for (auto& source : it->second) {
            if (source) source->UnPause();
        }
        // Emptied so that another activation without a deactivation in between does not resume the
        // same sources twice. The particle list below follows the same rule.
        it->second.clear();
    }
    if (auto it = scenePausedParticles.find(scene); it != scenePausedParticles.end()) {
        for (auto& ps : it->second) {
            if (ps) ps->Play(false);
        }
        it->second.clear();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Loads

void SceneController::LoadAddressableScene(std::string /*sceneName*/) {
    // The four load coroutines raise this flag, so a request made here is dropped, not queued,
    // while one of them is running.
    if (isTransitioning) {
        Log::Warning("Scene transition already in progress. Ignoring request.");
        return;
    }
    Log::Info("Triggering scene load...");
    StartCoroutine(LoadMainSceneAsync());
}

engine::Task SceneController::LoadMainSceneAsync() {
    isTransitioning = true;
    Log::Info("🧠 Loading Main Scene");
    // Taken before the load, while the starting scene is still the active one. The reference can
    // read as null later if the load itself removes that scene.
    engine::Ref<engine::Scene> loadingScene(world().sceneManager().GetActiveScene());
    // Single mode brings in the main scene alone. The customization handle is not filled here, so
    // a preloaded switch also needs StartLoadingCustmization or LoadMultiScenesAsync to have run.
    mainSceneHandle =
        engine::Content::LoadSceneAsync(MainRoomSceneIndex, engine::LoadSceneMode::Single, true, 100);
    while (!mainSceneHandle.IsDone()) co_await engine::NextFrame{};
    if (mainSceneHandle.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("Failed to load one or both scenes");
        OnLoadingError.Invoke("Failed to load scenes");
        // The flag stays up until the cleanup is over, so LoadAddressableScene cannot start a new
        // load while the handles are being released.
        co_await HandleLoadFailure();
        isTransitioning = false;
        co_return;
    }
    world().sceneManager().SetActiveScene(SceneOf(mainSceneHandle));
    currentActiveSceneName = MainRoomSceneIndex;
    // Needs a finished mainSceneHandle, because the objects are looked up in the scene it resolves
    // to.
    InitializeSceneCache();
    // Not awaited, so isTransitioning drops while the old scene may still be unloading;
    // LoadMultiScenesAsync waits for its unload instead.
    StartCoroutine(UnloadLoadingScene(loadingScene));
    Log::Info("✅ Finished loading and switching scenes.");
    isTransitioning = false;
}

engine::Task SceneController::LoadMultiScenesAsync() {
    isTransitioning = true;
    Log::Info("🧠 Loading Multi Scenes");
    engine::Ref<engine::Scene> loadingScene(world().sceneManager().GetActiveScene());
    // Both loads are started before either is waited for, so they can overlap. Local handles keep
    // the members unchanged until both are done, so a switch does not see half of a new pair.
    auto mainHandle =
        engine::Content::LoadSceneAsync(MainRoomSceneIndex, engine::LoadSceneMode::Additive, true, 100);
    auto fittingHandle =
        engine::Content::LoadSceneAsync(FittingRoomSceneIndex, engine::LoadSceneMode::Additive, true, 100);
    while (!mainHandle.IsDone() || !fittingHandle.IsDone()) co_await engine::NextFrame{};
    // Stored before the status test because HandleLoadFailure works on the members: if one load
    // succeeded and the other failed, both handles still get released.
    mainSceneHandle = mainHandle;
    customizationSceneHandle = fittingHandle;
    if (mainHandle.Status() != AsyncOperationStatus::Succeeded ||
        fittingHandle.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("Failed to load one or both scenes");
        OnLoadingError.Invoke("Failed to load scenes");
        co_await HandleLoadFailure();
        isTransitioning = false;
        co_return;
    }
    engine::Scene* mainScene = SceneOf(mainSceneHandle);
    engine::Scene* fittingRoom = SceneOf(customizationSceneHandle);
    // Both scenes have been added at this point, so the second is hidden to let the main one show
    // alone. Whatever was playing in it is remembered and resumes on the first switch.
    DeactivateSceneObjects(fittingRoom);
    co_await engine::NextFrame{};
    auto& sm = world().sceneManager();
    sm.SetActiveScene(mainScene);
    Log::Info("✅ Loaded scenes: " + (mainScene ? mainScene->name() : std::string()) + ", " +
              (fittingRoom ? fittingRoom->name() : std::string()));
    Log::Info("Active Scene: " + (sm.GetActiveScene() ? sm.GetActiveScene()->name() : std::string()));
    currentActiveSceneName = MainRoomSceneIndex;
    InitializeSceneCache();
    // The starting scene goes last, after the main scene has become the active one. An empty
    // reference or a null operation simply skips the wait.
    if (auto unload = loadingScene ? sm.UnloadSceneAsync(loadingScene.get()) : nullptr) {
        co_await *unload;
    }
    // Hidden after the unload, so the overlay covers the whole exchange of scenes.
    ShowLoadingScreen(false);
    Log::Info("✅ Finished loading and switching scenes.");
    isTransitioning = false;
}

void SceneController::StartLoadingCustmization() {
    StartCoroutine(LoadCustomizationSceneAsync());
}

// Adds the second scene beside the current one and leaves it hidden, ready for
// SwitchToCustomizationScene. The active scene and currentActiveSceneName do not change on
// success.
engine::Task SceneController::LoadCustomizationSceneAsync() {
    isTransitioning = true;
    Log::Info("🧠 Loading Customerization Scene");
    customizationSceneHandle =
        engine::Content::LoadSceneAsync(FittingRoomSceneIndex, engine::LoadSceneMode::Additive, true, 100);
    while (!customizationSceneHandle.IsDone()) co_await engine::NextFrame{};
    if (customizationSceneHandle.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("Failed to load one or both scenes");
        OnLoadingError.Invoke("Failed to load scenes");
        co_await HandleLoadFailure();
        isTransitioning = false;
        co_return;
    }
    DeactivateSceneObjects(SceneOf(customizationSceneHandle));
    co_await engine::NextFrame{};
    while (!customizationSceneHandle.IsValid()) co_await engine::NextFrame{};
    Log::Info("✅ Finished loading for custimization scenes.");
    isTransitioning = false;
}

// Loads one scene beside the current one and reports progress on each frame of waiting. The handle
// stays local, so the switches and IsSceneLoaded do not know about this scene.
engine::Task SceneController::LoadSingleSceneAsync(engine::AssetReference sceneAsset) {
    isTransitioning = true;
    const float t0 = engine::Time::realtimeSinceStartup();
    Log::Info("🧠 Starting scene load at " + engine::FormatFloat(t0) + " seconds");
    engine::Ref<engine::Scene> previous(world().sceneManager().GetActiveScene());
    auto handle =
        engine::Content::LoadSceneAsync(sceneAsset.RuntimeKey(), engine::LoadSceneMode::Additive, true, 100);
    while (!handle.IsDone()) {
        UpdateLoadingProgress(handle.PercentComplete());
        co_await engine::NextFrame{};
    }
    Log::Info("Scene loaded in " + engine::FormatFloat(engine::Time::realtimeSinceStartup() - t0) +
              " seconds");
    if (handle.Status() == AsyncOperationStatus::Succeeded) {
        // The previous scene is unloaded only after a success, so a failed load leaves it in
        // place.
        StartCoroutine(UnloadLoadingScene(previous));
    } else {
        Log::Error("Failed to load scene");
        OnLoadingError.Invoke("Failed to load scene");
    }
    isTransitioning = false;
}

void SceneController::LoadSingleSceneOnDemand(const std::string& sceneName) {
    Log::Info("Loading scene on demand: " + sceneName);
}

// Takes its own reference because it may run unattended after its caller has finished. If the
// scene is already gone, the unload is skipped and both log lines still appear.
engine::Task SceneController::UnloadLoadingScene(engine::Ref<engine::Scene> loadingScene) {
    const float t0 = engine::Time::realtimeSinceStartup();
    Log::Info("Unloading loading scene at " + engine::FormatFloat(t0) + " seconds");
    if (auto op = loadingScene ? world().sceneManager().UnloadSceneAsync(loadingScene.get()) : nullptr) {
        co_await *op;
    }
    Log::Info("Unloading completed in " + engine::FormatFloat(engine::Time::realtimeSinceStartup() - t0) +
              " seconds");
}

// Releases both scene handles whichever load failed, and hides the overlay so it does not keep
// blocking input.
engine::Task SceneController::HandleLoadFailure() {
    if (mainSceneHandle.IsValid()) engine::Content::Release(mainSceneHandle);
    if (customizationSceneHandle.IsValid()) engine::Content::Release(customizationSceneHandle);
    ShowLoadingScreen(false);
    Log::Error("Scene loading failed. Implement fallback logic here.");
    // Reset to empty handles so that SceneOf gives null afterwards and OnDestroy does not release
    // the same handles a second time.
    mainSceneHandle = {};
    customizationSceneHandle = {};
    co_await engine::NextFrame{};
}

// ---------------------------------------------------------------------------------------------------------
// Queries, caches and the overlay

bool SceneController::AreHandlesValid() const {
    // Validity does not mean a finished load; IsSceneLoaded also tests completion and status.
    return mainSceneHandle.IsValid() && customizationSceneHandle.IsValid();
}

// Answers from the two stored handles, not from the world: a name other than the two scene indexes
// gives false even if a scene of that name is open. A hidden scene still counts as loaded.
bool SceneController::IsSceneLoaded(const std::string& sceneName) const {
    auto loaded = [](const engine::AsyncHandle<engine::SceneInstance>& h) {
        return h.IsValid() && h.IsDone() && h.Status() == AsyncOperationStatus::Succeeded;
    };
    if (sceneName == MainRoomSceneIndex) return loaded(mainSceneHandle);
    if (sceneName == FittingRoomSceneIndex) return loaded(customizationSceneHandle);
    return false;
}

// Looks two main-scene objects up ahead of time, so the first switch back finds its entry ready. A
// name that is not found is not recorded, and FindInSceneCached searches for it again when asked.
void SceneController::InitializeSceneCache() {
    if (!mainSceneHandle.IsValid()) return;
    engine::Scene* mainScene = SceneOf(mainSceneHandle);
    CacheObjectInScene(mainScene, "FittingRoomController");
    CacheObjectInScene(mainScene, "Directional Light");
}

void SceneController::CacheObjectInScene(engine::Scene* scene, const std::string& objectName) {
    if (!scene) return;
    if (engine::GameObject* go = FindInScene(scene, objectName)) {
        // The scene name is part of the key, so same-named objects in two scenes do not collide:
        // in a scene "A" the key is "A_Directional Light". Assigning replaces an entry left from
        // an earlier load.
        cachedObjects[scene->name() + "_" + objectName] = engine::Ref<engine::GameObject>(go);
    }
}

engine::GameObject* SceneController::FindInSceneCached(engine::Scene* scene, const std::string& objectName) {
    if (!scene) return nullptr;
    const std::string key = scene->name() + "_" + objectName;
    // An entry whose object has been destroyed tests false and falls through to a new search,
    // which overwrites it. A failed search stores nothing, so an object created later can still be
    // found.
    if (auto it = cachedObjects.find(key); it != cachedObjects.end() && it->second) return it->second.get();
    engine::GameObject* found = FindInScene(scene, objectName);
    if (found) cachedObjects[key] = engine::Ref<engine::GameObject>(found);
    return found;
}

engine::GameObject* SceneController::FindInScene(engine::Scene* scene, const std::string& objectName) const {
    if (!scene || !scene->IsValid()) return nullptr;
    // The first met by a depth-first, pre-order walk of the roots in order: the named object with the least
    // tree position, found among the world's objects of that name rather than by walking the scene.
    engine::GameObject* first = nullptr;
    std::vector<size_t> firstKey;
    for (engine::GameObject* go : world().ObjectsNamed(objectName)) {
        // Objects of the same name in another scene are passed over. Active state is not tested
        // here, so this check does not exclude objects of a hidden scene.
        if (go->scene() != scene || !go->IsAlive()) continue;
        std::vector<size_t> key = TreeKey(*go->transform());
        // Keeps the smallest key so far: {0, 4} beats {1} because the first differing index
        // decides, and {1} beats {1, 0} because a prefix sorts first. An ancestor therefore wins
        // over a descendant of the same name.
        if (!first || key < firstKey) {
            first = go;
            firstKey = std::move(key);
        }
    }
    return first;
}

// Tests the given object before its children, so it can return parent itself. The first match in
// depth-first order ends the walk, and the recursion goes as deep as the hierarchy.
engine::GameObject* SceneController::FindInChildrenRecursive(engine::GameObject* parent,
                                                             const std::string& targetName) {
    if (!parent) return nullptr;
    if (parent->name() == targetName) return parent;
    for (engine::Transform* child : parent->transform()->children()) {
        if (engine::GameObject* hit = FindInChildrenRecursive(child->gameObject(), targetName)) return hit;
    }
    return nullptr;
}

void SceneController::ShowLoadingScreen(bool show) {
    if (!LoadingScreen) return;
    // The overlay is made transparent and stays active, so the two input flags have to change with
    // alpha; otherwise an invisible overlay could still catch touches.
    LoadingScreen->alpha = show ? 1.0f : 0.0f;
    LoadingScreen->interactable = show;
    LoadingScreen->blocksRaycasts = show;
}

void SceneController::UpdateLoadingProgress(float progress) {
    // The event carries the plain fraction and fires even without a label, while the label shows a
    // whole percentage: 0.42 becomes "Loading... 42%".
    OnLoadingProgress.Invoke(progress);
    if (loadingProgressText)
        loadingProgressText->text = "Loading... " + engine::FormatFixed0(progress * 100.0) + "%";
}

void SceneController::ForceGarbageCollection() {
    // Assets live exactly as long as the handles that hold them: there is no collector to run and
    // nothing unreferenced to drop.
}

void SceneController::DebugLogSceneInfo() {
    Log::Info("Current Active Scene: " + currentActiveSceneName);
    Log::Info(std::string("Main Scene Loaded: ") + engine::FormatBool(IsSceneLoaded(MainRoomSceneIndex)));
    Log::Info(std::string("Fitting Room Loaded: ") +
              engine::FormatBool(IsSceneLoaded(FittingRoomSceneIndex)));
    // Counts entries, not live objects: one whose object has been destroyed stays in the map until
    // a lookup replaces it or OnDestroy clears the map.
    Log::Info("Cached Objects Count: " + std::to_string(cachedObjects.size()));
    Log::Info(std::string("Preload Strategy: ") + engine::FormatBool(preloadBothScenes));
}

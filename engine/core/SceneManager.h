#pragma once
// Loaded scenes, the active scene, and asynchronous loads and unloads. Built-in scenes (the ones shipped
// in the read-only asset folder) are registered by name and path with a builder that fills the scene;
// the content catalogue loads its scenes through LoadSceneAsync with a builder of its own.
// Loads run in the frame after the request, right after the updates and before the frame tasks resume, so
// a task waiting on the load sees its objects in the frame they were created (and can deactivate them
// before any Start): Awake and OnEnable have run for the active ones, Start runs at the next update.
// Unloads run at the end of the frame that asked for them, after deferred destroys. Single-mode loads unload
// every other scene except the one that keeps objects alive across loads.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/OperationResult.h"

namespace engine {

class GameObject;
class Scene;
class World;

enum class LoadSceneMode { Single, Additive };

// Fills a freshly created scene; returns false with an error text when the scene cannot be built, and
// then nothing of it is kept.
using SceneBuilder = std::function<bool(Scene& scene, std::string& error)>;

class SceneOperation {
public:
    bool IsDone() const { return outcome_.done; }
    bool succeeded() const { return outcome_.succeeded(); }
    float progress() const { return outcome_.progress; }
    const std::string& error() const { return outcome_.error; }
    const OperationResult& Outcome() const { return outcome_; }
    Scene* scene() const;
    int priority = 0;

private:
    friend class SceneManager;
    OperationResult outcome_;
    Ref<Scene> scene_;
};

class SceneManager {
public:
    explicit SceneManager(World& world);
    ~SceneManager();

    void RegisterBuiltInScene(std::string name, std::string path, SceneBuilder builder);
    bool HasBuiltInScene(std::string_view nameOrPath) const;

    // A built-in scene by name or path.
    std::shared_ptr<SceneOperation> LoadSceneAsync(std::string_view nameOrPath,
                                                   LoadSceneMode mode = LoadSceneMode::Single);
    // Any scene, built by the given builder (the content catalogue's scenes).
    std::shared_ptr<SceneOperation> LoadSceneAsync(std::string name, std::string path, SceneBuilder builder,
                                                   LoadSceneMode mode, bool activateOnLoad = true);
    // The built-in scene, loaded at the end of this frame.
    void LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
    // Null when the scene is not loaded or is the only loaded scene.
    std::shared_ptr<SceneOperation> UnloadSceneAsync(Scene* scene);

    Scene* GetActiveScene() const;
    bool SetActiveScene(Scene* scene);
    Scene* GetSceneByName(std::string_view name) const;
    Scene* GetSceneAt(size_t index) const;
    size_t sceneCount() const { return scenes_.size(); }
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }

    // Root objects only; children follow their root.
    void MoveGameObjectToScene(GameObject* go, Scene* scene);
    void DontDestroyOnLoad(GameObject* go);
    Scene* dontDestroyOnLoadScene();

    // Creates an empty loaded scene at once (tests, the player's first scene).
    Scene* CreateScene(std::string name);

    // World hooks: pending loads (requested before this frame), pending unloads.
    void ProcessLoads();
    void ProcessUnloads();
    bool HasPending() const { return !pending_.empty(); }

private:
    struct Pending {
        enum Kind { Load, Unload } kind;
        std::string name, path;
        SceneBuilder builder;
        LoadSceneMode mode = LoadSceneMode::Single;
        bool activate = true;
        Ref<Scene> target;
        std::shared_ptr<SceneOperation> op;
        std::int64_t frame = 0;
    };
    struct BuiltIn {
        std::string name, path;
        SceneBuilder builder;
    };

    void DoLoad(Pending& p);
    void DoUnload(Scene* scene);

    World& world_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> dontDestroy_;
    std::vector<BuiltIn> builtIns_;
    std::vector<Pending> pending_;
    Scene* active_ = nullptr;
    int nextHandle_ = 1;
};

}  // namespace engine

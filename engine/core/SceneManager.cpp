/*
 * Queues scene loads and unloads and carries them out later, when ProcessLoads and ProcessUnloads
 * are called. A request appends a Pending entry and returns a SceneOperation, whose outcome is
 * filled in once the work has run. Scenes made by loads or CreateScene are owned by scenes_, while
 * active_ is a raw pointer that has to be moved on before its scene is freed. The persistent scene
 * is held apart from that list, so a Single load leaves it alone.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {

namespace {
// Cuts the folder and the last extension: "maps/cave.v2.scene" gives "cave.v2". The result views
// the argument's characters and must not outlive them.
std::string_view BaseName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string_view::npos ? base : base.substr(0, dot);
}
}  // namespace

// Null until the load has succeeded, and null again once that scene is destroyed.
Scene* SceneOperation::scene() const {
    return scene_.get();
}

SceneManager::SceneManager(World& world) : world_(world) {}

SceneManager::~SceneManager() = default;

void SceneManager::RegisterBuiltInScene(std::string name, std::string path, SceneBuilder builder) {
    builtIns_.push_back(BuiltIn{std::move(name), std::move(path), std::move(builder)});
    builtIns_.back().name.shrink_to_fit();
}

bool SceneManager::HasBuiltInScene(std::string_view nameOrPath) const {
    return std::any_of(builtIns_.begin(), builtIns_.end(),
                       [&](const BuiltIn& b) { return b.name == nameOrPath || b.path == nameOrPath; });
}

std::shared_ptr<SceneOperation> SceneManager::LoadSceneAsync(std::string_view nameOrPath,
                                                             LoadSceneMode mode) {
    auto it = std::find_if(builtIns_.begin(), builtIns_.end(), [&](const BuiltIn& b) {
        // The first registered entry that matches in any of the three ways wins, so an earlier
        // path's base name beats a later entry's exact name.
        return b.name == nameOrPath || b.path == nameOrPath || BaseName(b.path) == nameOrPath;
    });
    if (it == builtIns_.end()) {
        Log::Error("Scene '" + std::string(nameOrPath) +
                   "' couldn't be loaded because it has not been added to the build settings");
        return nullptr;
    }
    // The name, path and builder are copied into the request, so the registration can be loaded
    // again.
    return LoadSceneAsync(it->name, it->path, it->builder, mode, true);
}

std::shared_ptr<SceneOperation> SceneManager::LoadSceneAsync(std::string name, std::string path,
                                                             SceneBuilder builder, LoadSceneMode mode,
                                                             bool activateOnLoad) {
    auto op = std::make_shared<SceneOperation>();
    pending_.push_back(Pending{Pending::Load,
                               std::move(name),
                               std::move(path),
                               std::move(builder),
                               mode,
                               activateOnLoad,
                               {},
                               op,
                               world_.time().frameCount});
    return op;
}

void SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode) {
    // The load is still deferred, so the scene does not exist yet on return. An unknown name shows
    // only in the log, as the null operation is dropped here.
    LoadSceneAsync(nameOrPath, mode);
}

std::shared_ptr<SceneOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
    if (!scene || !scene->isLoaded() || scene == dontDestroy_.get()) return nullptr;
    size_t loaded = static_cast<size_t>(
        std::count_if(scenes_.begin(), scenes_.end(), [](const auto& s) { return s->loaded_; }));
    // The last loaded scene is never queued for unloading: a count of 1 refuses the request. The
    // persistent scene is not in scenes_ and so does not count.
    if (loaded <= 1) return nullptr;
    auto op = std::make_shared<SceneOperation>();
    // The target is a weak reference, so a scene destroyed before ProcessUnloads runs reads as
    // null there.
    pending_.push_back(Pending{Pending::Unload,
                               scene->name(),
                               scene->path(),
                               {},
                               LoadSceneMode::Additive,
                               false,
                               Ref<Scene>(scene),
                               op,
                               world_.time().frameCount});
    return op;
}

Scene* SceneManager::GetActiveScene() const {
    return active_;
}

bool SceneManager::SetActiveScene(Scene* scene) {
    if (!scene || !scene->isLoaded() || scene == dontDestroy_.get()) return false;
    active_ = scene;
    return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) const {
    for (auto& s : scenes_) {
        if (s->name() == name) return s.get();
    }
    return nullptr;
}

Scene* SceneManager::GetSceneAt(size_t index) const {
    return index < scenes_.size() ? scenes_[index].get() : nullptr;
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene* scene) {
    // Only roots can move; an object with a parent is left where it is.
    if (!go || !scene || go->transform()->parent() || go->scene_ == scene) return;
    if (go->scene_) go->scene_->RemoveRoot(go);
    scene->AddRoot(go);
    // Every object stores its own scene pointer, so the whole hierarchy is walked and updated,
    // though only the root enters the scene's list.
    std::vector<Transform*> stack{go->transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject()->scene_ = scene;
        for (Transform* c : t->children()) stack.push_back(c);
    }
}

Scene* SceneManager::dontDestroyOnLoadScene() {
    // Made on first use and kept out of scenes_, so lookups by name or index do not find it.
    if (!dontDestroy_) {
        dontDestroy_ = std::make_unique<Scene>(world_, "DontDestroyOnLoad", "", -1);
        dontDestroy_->loaded_ = true;
    }
    return dontDestroy_.get();
}

void SceneManager::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    // The topmost ancestor is moved because a child would be refused, so the entire hierarchy
    // becomes persistent.
    GameObject* root = go->transform()->root()->gameObject();
    MoveGameObjectToScene(root, dontDestroyOnLoadScene());
}

Scene* SceneManager::CreateScene(std::string name) {
    auto scene = std::make_unique<Scene>(world_, name, "", nextHandle_++);
    scene->loaded_ = true;
    Scene* raw = scene.get();
    scenes_.push_back(std::move(scene));
    if (!active_) active_ = raw;
    return raw;
}

void SceneManager::ProcessLoads() {
    // Loads asked for during this frame wait for the next one, as an asynchronous load would.
    const auto frame = world_.time().frameCount;
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // A load asked for in frame 10 is skipped while the count is 10 and taken at the first
        // call with 11 or more.
        if (it->kind == Pending::Load && it->frame < frame) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // Runs after the queue has been sorted out, since a builder may request another load and
    // append to pending_, which would invalidate the iterator above.
    for (auto& p : due) DoLoad(p);
}

void SceneManager::ProcessUnloads() {
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Unloads have no frame test, so one requested earlier in the same frame is taken too.
        if (it->kind == Pending::Unload) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : due) {
        // A scene that is already gone needs no work, and its operation still succeeds.
        if (Scene* s = p.target.get()) DoUnload(s);
        p.op->outcome_.Succeed();
    }
}

void SceneManager::DoUnload(Scene* scene) {
    // Cleared first so that isLoaded() is false, and SetActiveScene refuses the scene, while its
    // objects are being destroyed.
    scene->loaded_ = false;
    // Walks a copy, so destroying an object may change the root list during the loop.
    for (GameObject* go : scene->roots_.ToVector()) world_.DestroyObjectNow(go);
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s.get() == scene; });
    std::unique_ptr<Scene> doomed;
    if (it != scenes_.end()) {
        // Taking ownership here keeps the scene's memory valid until the function ends, after
        // active_ has moved on.
        doomed = std::move(*it);
        scenes_.erase(it);
    }
    if (active_ == scene) active_ = scenes_.empty() ? nullptr : scenes_.front().get();
}

void SceneManager::DoLoad(Pending& p) {
    if (p.mode == LoadSceneMode::Single) {
        // Copied because each DoUnload erases an entry from scenes_.
        std::vector<Scene*> old;
        for (auto& s : scenes_) old.push_back(s.get());
        for (Scene* s : old) DoUnload(s);
        world_.time_.levelLoadTime = world_.time_.time;
    }
    auto scene = std::make_unique<Scene>(world_, p.name, p.path, nextHandle_++);
    Scene* raw = scene.get();
    scenes_.push_back(std::move(scene));
    // Objects built by the loader go into this scene, whatever the active one is.
    Scene* previousActive = active_;
    active_ = raw;
    raw->loaded_ = true;
    std::string error;
    // A request without a builder succeeds with an empty scene.
    bool ok = p.builder ? p.builder(*raw, error) : true;
    if (!ok) {
        Log::Error("Scene '" + p.name + "' failed to load: " + error);
        raw->loaded_ = false;
        // A failed build is undone: whatever roots the builder made are destroyed before the scene
        // itself is erased.
        for (GameObject* go : raw->roots_.ToVector()) world_.DestroyObjectNow(go);
        std::erase_if(scenes_, [&](const auto& s) { return s.get() == raw; });
        active_ = previousActive;
        p.op->outcome_.Fail(ErrorKind::InvalidData, error);
        return;
    }
    // With A active, an Additive load of B ends with A active again; a Single load leaves B
    // active.
    if (p.mode == LoadSceneMode::Additive && previousActive) active_ = previousActive;
    // Set before the outcome, so whoever sees success can already get the scene.
    p.op->scene_ = Ref<Scene>(raw);
    p.op->outcome_.Succeed();
}

}  // namespace engine

#pragma once
// The frame loop and the owner of every object. One frame (Tick):
//   input and network polls → queued host messages → fixed steps → Starts → Updates → scene loads asked
//   for in earlier frames → frame tasks (next-frame waits, then timed waits and due invokes) → tweens and
//   other after-task hooks → LateUpdates → end-of-frame waits → deferred destroys → scene unloads.
// Everything runs on the thread that calls Tick; the only thread-safe entry is PostHostMessage.
// The world that was created last (and is alive), or that is ticking, is World::Current(); the static
// finds and Time read it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/tasks/TaskScheduler.h"

namespace engine {

class Component;
class ComponentType;
class GameObject;
class HttpClient;
class Input;
class Scene;
class SceneManager;
class Transform;
namespace detail {
struct ObjectBuilder;
}

enum class FramePhase { FrameStart, AfterTasks, EndOfFrame };

class World {
public:
    explicit World(std::unique_ptr<Clock> clock = std::make_unique<ManualClock>());
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();
    void MakeCurrent();

    // One frame with the clock's next delta; Step runs one frame with the given delta (tests).
    void Tick();
    void Step(double deltaSeconds);
    void StepFrames(int frames, double deltaSeconds = 1.0 / 60.0);
    void StepSeconds(double seconds, double deltaSeconds = 1.0 / 60.0);

    // Objects.
    GameObject* CreateGameObject(std::string name, Scene* scene = nullptr);
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr, bool worldPositionStays = false);
    GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    void Destroy(GameObject* go, float delay = 0);
    void Destroy(Component* c, float delay = 0);
    void DestroyImmediate(GameObject* go);
    void DestroyImmediate(Component* c);

    // Building a hierarchy in pieces (scene data, copies): objects made "unplaced" get no hooks until Place.
    GameObject* CreateUnplaced(std::string name);
    // Puts an unplaced root into a scene (the active one when null) and runs Awake/OnEnable for what is active.
    void Place(GameObject* root, Scene* scene = nullptr);

    // Finds over all loaded scenes.
    GameObject* Find(std::string_view nameOrPath) const;  // active objects only
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    Component* FindObjectOfType(const ComponentType& type, bool includeInactive = false) const;
    std::vector<Component*> FindObjectsOfType(const ComponentType& type, bool includeInactive = false) const;
    template <class T> T* FindObjectOfType(bool includeInactive = false) const {
        return static_cast<T*>(FindObjectOfType(T::StaticType(), includeInactive));
    }
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* c : FindObjectsOfType(T::StaticType(), includeInactive)) out.push_back(static_cast<T*>(c));
        return out;
    }
    size_t objectCount() const { return liveObjects_; }

    // Host calls: "object, method, one text", delivered at the start of the next frame. Thread-safe.
    // A call for an object that does not exist yet waits (bounded) until it does.
    void PostHostMessage(std::string object, std::string method, std::string text);
    static constexpr size_t kHostQueueLimit = 256;

    // Hooks into the frame; returns an id for RemoveHook.
    int AddHook(FramePhase phase, std::function<void()> fn);
    void RemoveHook(int id);

    // Process-lifetime services keyed by type, created on first use with World& (tweens, physics, ...).
    template <class T> T& Service() {
        auto it = services_.find(std::type_index(typeid(T)));
        if (it == services_.end()) {
            auto holder = std::make_shared<ServiceHolder<T>>(*this);
            T& ref = holder->value;
            services_.emplace(std::type_index(typeid(T)), std::move(holder));
            return ref;
        }
        return static_cast<ServiceHolder<T>*>(it->second.get())->value;
    }

    SceneManager& sceneManager() { return *scenes_; }
    TaskScheduler& tasks() { return tasks_; }
    HttpClient& http();
    Input& input();
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    bool ticking() const { return ticking_; }

    // Lifecycle calls the platform makes.
    void SetApplicationPaused(bool paused);
    void Quit();  // OnApplicationQuit on every component

private:
    friend class GameObject;
    friend class Component;
    friend class SceneManager;
    friend class Transform;
    friend struct detail::ObjectBuilder;

    struct ServiceBase {
        virtual ~ServiceBase() = default;
    };
    template <class T> struct ServiceHolder : ServiceBase {
        explicit ServiceHolder(World& w) : value(w) {}
        T value;
    };
    struct PendingDestroy {
        Ref<Object> target;
        double due;
        bool isGameObject;
    };
    struct HostCall {
        std::string object, method, text;
        bool announced = false;  // its wait for the object has been logged
    };
    struct Hook {
        int id;
        FramePhase phase;
        std::function<void()> fn;
    };

    GameObject* NewObject(std::string name);
    void RegisterComponent(Component* c);
    void UnregisterComponent(Component* c);
    void DestroyComponentNow(Component* c);
    void DestroyObjectNow(GameObject* go);
    void RunHooks(FramePhase phase);
    void DeliverHostMessages();
    void RunFixedSteps();
    void RunStarts();
    void RunUpdates(std::vector<Component*>& list, void (Component::*hook)(), bool Component::*inList);
    void ProcessDestroys();
    void CompactLists();
    void CopyFields(const GameObject& from, GameObject& to,
                    const std::unordered_map<const Object*, Object*>& remap);

    std::unique_ptr<Clock> clock_;
    TimeState time_;
    FrameClock frameClock_;
    TaskScheduler tasks_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<Input> input_;
    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; holes until compaction
    size_t liveObjects_ = 0;
    std::vector<Component*> updates_, lateUpdates_, fixedUpdates_, pendingStarts_;
    bool listsDirty_ = false;
    std::vector<PendingDestroy> destroys_;
    std::vector<Hook> hooks_;
    int nextHookId_ = 1;
    std::unordered_map<std::type_index, std::shared_ptr<ServiceBase>> services_;
    std::mutex hostMutex_;
    std::vector<HostCall> hostInbox_;   // posted, not yet taken by a frame
    std::vector<HostCall> hostWaiting_;  // taken, waiting for their object
    double fixedAccumulator_ = 0;
    bool ticking_ = false;
    World* previousCurrent_ = nullptr;
};

}  // namespace engine

#pragma once
// The frame loop, the owner of every object and the context of everything else. One frame (Tick):
//   source hooks (input, HTTP polls, socket events) → frame-start hooks → queued host messages →
//   fixed steps → Starts → Updates → scene loads asked for in earlier frames → frame tasks (next-frame
//   waits, then timed waits and due invokes) → after-task hooks (tweens) → LateUpdates → end-of-frame
//   waits and hooks → deferred destroys → scene unloads.
// Everything runs on the thread that calls Tick; the only thread-safe entry is PostHostMessage.
//
// Context: what would otherwise be process-wide (settings, application, screen, device information,
// quality settings, host bridge, input, HTTP, log routing, layers, shaders, the random source) is a
// service of the world, made on first use by Service<T>(). The static facades components call
// (Input, Screen, Application, Log, ...) forward to World::Current(): on each thread, the world that is
// ticking, else the one created last there and still alive. Two worlds never share state.
//
// Joining the frame: a service that must run each frame registers a hook in its constructor, e.g.
//   explicit MySource(World& world) { hook_ = world.AddHook(FramePhase::Sources, [this] { Poll(); }); }
// and removes it in its destructor. Hooks of one phase run in the order they were added.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/tasks/TaskScheduler.h"

namespace engine {

class Component;
class ComponentType;
class GameObject;
class Scene;
class SceneManager;
class Transform;
namespace detail {
struct ObjectBuilder;
std::size_t NextServiceId();
// A small dense id per service type, so that finding a world's service is one array index.
template <class T>
std::size_t ServiceId() {
    static const std::size_t id = NextServiceId();
    return id;
}
}  // namespace detail

// Where a hook joins the frame. Sources bring the outside world in (input devices, HTTP polls, socket
// event queues, AR sessions); FrameStart hooks consume what the sources brought (pointer events, the UI
// event system, content operations) before host messages, Starts and Updates.
enum class FramePhase { Sources, FrameStart, AfterTasks, EndOfFrame };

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
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr,
                            bool worldPositionStays = false);
    GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    void Destroy(GameObject* go, float delay = 0);
    void Destroy(Component* c, float delay = 0);
    void DestroyImmediate(GameObject* go);
    void DestroyImmediate(Component* c);

    // Building a hierarchy in pieces (scene data, copies): objects made "unplaced" get no hooks until Place.
    GameObject* CreateUnplaced(std::string name);
    // Puts an unplaced root into a scene (the active one when null) and runs Awake/OnEnable for what is
    // active.
    void Place(GameObject* root, Scene* scene = nullptr);

    // Finds over all loaded scenes.
    GameObject* Find(std::string_view nameOrPath) const;  // active objects only
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    Component* FindObjectOfType(const ComponentType& type, bool includeInactive = false) const;
    std::vector<Component*> FindObjectsOfType(const ComponentType& type, bool includeInactive = false) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        return static_cast<T*>(FindObjectOfType(T::StaticType(), includeInactive));
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* c : FindObjectsOfType(T::StaticType(), includeInactive)) out.push_back(static_cast<T*>(c));
        return out;
    }
    size_t objectCount() const { return liveObjects_; }
    // Every living component of the type or a type derived from it, in no particular order: finding the
    // few components of one kind (sound sources, particle systems) costs what they are, not a hierarchy walk.
    std::vector<Component*> ComponentsOf(const ComponentType& type) const;
    template <class T>
    std::vector<T*> ComponentsOf() const {
        std::vector<T*> out;
        for (auto* c : ComponentsOf(T::StaticType())) out.push_back(static_cast<T*>(c));
        return out;
    }

    // Host calls: "object, method, one text", delivered at the start of the next frame. Thread-safe.
    // A call for an object that does not exist yet waits (bounded) until it does.
    void PostHostMessage(std::string object, std::string method, std::string text);
    static constexpr size_t kHostQueueLimit = 256;

    // Hooks into the frame; returns an id for RemoveHook. A hook may add or remove hooks, itself included.
    int AddHook(FramePhase phase, std::function<void()> fn);
    void RemoveHook(int id);

    // The world's service of type T, made on first use (with World& when T takes one) and destroyed with
    // the world, after its objects, in the reverse order of making.
    template <class T>
    T& Service() {
        const std::size_t id = detail::ServiceId<T>();
        if (id < serviceSlots_.size() && serviceSlots_[id]) return *static_cast<T*>(serviceSlots_[id]);
        auto holder = std::make_unique<ServiceHolder<T>>(*this);
        T* raw = &holder->value;
        if (id >= serviceSlots_.size()) serviceSlots_.resize(id + 1, nullptr);
        serviceSlots_[id] = raw;
        services_.push_back(std::move(holder));
        return *raw;
    }
    // The service when it was made already, else null.
    template <class T>
    T* FindService() const {
        const std::size_t id = detail::ServiceId<T>();
        return id < serviceSlots_.size() ? static_cast<T*>(serviceSlots_[id]) : nullptr;
    }

    SceneManager& sceneManager() { return *scenes_; }
    TaskScheduler& tasks() { return tasks_; }
    // Where this world's log lines go (besides the process-wide sinks).
    LogRouter& log() { return log_; }
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    bool ticking() const { return ticking_; }

    // Frame lists (components and objects call these; O(1) each).
    enum FrameList { kUpdateList = 0, kLateUpdateList = 1, kFixedUpdateList = 2 };
    void Enlist(Component* c);                 // became active and enabled
    void Delist(Component* c);                 // no longer active and enabled, or going
    void DropHook(Component* c, FrameList k);  // its hook does nothing: out of that list for good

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
    template <class T>
    struct ServiceHolder : ServiceBase {
        explicit ServiceHolder(World& w) : value(Make(w)) {}
        static T Make(World& w) {
            if constexpr (std::is_constructible_v<T, World&>) {
                return T(w);
            } else {
                (void)w;
                return T();
            }
        }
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
        bool removed = false;
    };

    GameObject* NewObject(std::string name);
    void RegisterComponent(Component* c);
    void UnregisterComponent(Component* c);
    void DestroyComponentNow(Component* c);
    void DestroyObjectNow(GameObject* go);
    void RunHooks(FramePhase phase);
    void EraseRemovedHooks();
    void DeliverHostMessages();
    void RunFixedSteps();
    void RunStarts();
    template <FrameList K>
    void RunUpdates();
    void Unlist(Component* c, FrameList k);
    void ProcessDestroys();
    void CompactLists();
    void CopyFields(const GameObject& from, GameObject& to,
                    const std::unordered_map<const Object*, Object*>& remap);

    std::unique_ptr<Clock> clock_;
    LogRouter log_;
    std::vector<std::unique_ptr<Hook>> hooks_;  // stable addresses: a hook may add hooks while it runs
    int nextHookId_ = 1;
    bool hooksDirty_ = false;
    int runningHooks_ = 0;
    std::vector<void*> serviceSlots_;                     // by service id
    std::vector<std::unique_ptr<ServiceBase>> services_;  // in the order made
    TimeState time_;
    FrameClock frameClock_;
    TaskScheduler tasks_;
    std::unique_ptr<SceneManager> scenes_;
    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; holes until compaction
    size_t liveObjects_ = 0;
    std::vector<Component*> lists_[3];  // by FrameList; null holes until compaction
    std::vector<Component*> pendingStarts_;
    // Registered components by exact type; each keeps its slot, so leaving is a swap-remove.
    struct TypeBucket {
        const ComponentType* type;
        std::vector<Component*> items;
    };
    std::vector<TypeBucket> buckets_;
    std::unordered_map<const ComponentType*, std::uint32_t> bucketOf_;
    bool listHoles_[3] = {false, false, false};
    size_t objectHoles_ = 0;
    std::vector<PendingDestroy> destroys_;
    std::mutex hostMutex_;
    std::vector<HostCall> hostInbox_;    // posted, not yet taken by a frame
    std::vector<HostCall> hostWaiting_;  // taken, waiting for their object
    double fixedAccumulator_ = 0;
    bool ticking_ = false;
};

}  // namespace engine

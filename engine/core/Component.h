#pragma once
// A behaviour attached to a GameObject. The world calls its hooks: Awake and OnEnable when its object is
// (or first becomes) active, Start before its first Update, Update / LateUpdate / FixedUpdate each frame
// while active and enabled, OnDisable, OnDestroy. A component owns the frame tasks it starts; they end
// with it. Owned by its GameObject; refer to it from elsewhere with Ref<T>.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ComponentType.h"
#include "engine/core/Object.h"
#include "engine/core/ObjectPool.h"
#include "engine/tasks/Task.h"

namespace engine {

class GameObject;
class Transform;
class World;
namespace detail {
struct ObjectBuilder;
}

// Storage from the object pool, so that components of one kind lie together (engine/core/ObjectPool.h).
class Component : public Object, public detail::PooledStorage {
public:
    Component();
    ~Component() override;

    static const ComponentType& StaticType();
    virtual const ComponentType& GetType() const { return StaticType(); }

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    // Behaviour enable flag: a disabled component gets no per-frame hooks; its tasks still run.
    bool enabled() const { return enabled_; }
    void setEnabled(bool value);
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Frame tasks: runs the task at once up to its first wait; it then belongs to this component and ends
    // when the component is destroyed or its object deactivated. On an inactive object nothing starts
    // (a warning is logged) and the handle reads as done.
    Coroutine StartCoroutine(Task task);
    // Starts a task-returning method registered by name.
    Coroutine StartCoroutine(std::string_view methodName);
    void StopCoroutine(const Coroutine& coroutine);
    void StopAllCoroutines();

    // Calls a registered method of this component by name after `delay` seconds of scaled time.
    void Invoke(std::string_view methodName, float delay);
    void InvokeRepeating(std::string_view methodName, float delay, float repeatRate);
    void CancelInvoke();
    void CancelInvoke(std::string_view methodName);
    bool IsInvoking(std::string_view methodName) const;

    // Calls the named method on every component of this object that registered it; no receiver is fine.
    void SendMessage(std::string_view methodName, const MessageArg& arg = {}) const;

    // Hooks. The default per-frame hooks take the component out of that frame list on their first call,
    // so only components that override them cost anything per frame; the default OnEnable / OnDisable
    // likewise tell activation walks to skip them from then on. So an override never calls these defaults:
    // that would stop its own hook for good.
    virtual void Awake() {}
    virtual void OnEnable();
    virtual void Start() {}
    virtual void Update();
    virtual void LateUpdate();
    virtual void FixedUpdate();
    virtual void OnDisable();
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    World& world() const;

private:
    friend class GameObject;
    friend class World;
    friend struct detail::ObjectBuilder;

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and OnDisable not yet
    bool destroying_ = false;
    // The world's frame lists (Update, LateUpdate, FixedUpdate) hold a component while it is active and
    // enabled and overrides the hook; each entry keeps its index, so leaving a list costs O(1).
    static constexpr std::uint32_t kUnlisted = ~std::uint32_t{0};
    std::uint32_t listIndex_[3] = {kUnlisted, kUnlisted, kUnlisted};
    std::uint32_t startIndex_ = kUnlisted;  // in the world's pending Starts
    std::uint32_t bucket_ = kUnlisted;      // the world's registry of its type, and its slot there
    std::uint32_t bucketSlot_ = kUnlisted;
    bool overrides_[3] = {true, true, true};  // until the default hook runs once
    bool registered_ = false;                 // a behaviour the world ticks (not a Transform)
    bool startedTasks_ = false;               // ever started a task (deactivation need not ask otherwise)
    bool onEnable_ = true;                    // OnEnable / OnDisable worth calling: until the default runs
    bool onDisable_ = true;

    // Whether the world's Enlist / Delist would change anything: an activation walk skips the call for the
    // many components that have no frame hook left.
    bool MayEnlist() const {
        return registered_ && (!started_ || overrides_[0] || overrides_[1] || overrides_[2]);
    }
    bool Listed() const { return (listIndex_[0] & listIndex_[1] & listIndex_[2] & startIndex_) != kUnlisted; }
};

}  // namespace engine

#include "engine/core/GameObject.h"

namespace engine {

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject_->GetComponentInParent<T>();
}

}  // namespace engine

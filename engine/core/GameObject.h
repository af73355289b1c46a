#pragma once
// A named node of the scene graph with a tag, a layer, an active flag, a Transform and an ordered list of
// components. Created and owned by the World (`World::CreateGameObject`, `Instantiate`); `Destroy` is
// deferred to the end of the frame, `DestroyImmediate` is immediate. Finds by name and tag see active
// objects only; hierarchy walks (Transform::Find, the Find*InChildren helpers) include inactive ones.
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ComponentType.h"
#include "engine/core/Object.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SiblingList.h"

namespace engine {

class Component;
class ComponentType;
class Scene;
class Transform;
class World;

namespace detail {
// Builds hierarchies without running hooks (scene data, copies); World::Place then activates them.
struct ObjectBuilder {
    static void SetActiveSelf(GameObject& go, bool active);
    static void SetLocal(Transform& t, const Vector3& position, const Quaternion& rotation,
                         const Vector3& scale);
    static void AttachChild(Transform& parent, Transform& child);
    static Component* AddComponent(GameObject& go, std::unique_ptr<Component> c, bool enabled);
    // Puts every component of the hierarchy into the frame lists.
    static void RegisterAll(World& world, GameObject& root);
};
}  // namespace detail

// Aligned to a cache line so that what an activation walk reads (flags, components, children) shares one.
// Storage from the object pool, so that objects made together lie together (engine/core/ObjectPool.h).
// A bare leaf (no component but its Transform, no children) lets its parent keep its activeInHierarchy, and a
// copy of its activeSelf, in the tag bits of its slot in the parent's children: a walk over many such leaves
// reads and writes the parent's list, never the leaves. It takes the flag back the moment it gains a
// component or a child, leaves the parent, or is destroyed.
class alignas(64) GameObject final : public Object, public detail::PooledStorage {
public:
    ~GameObject() override;

    World& world() const { return *world_; }
    Scene* scene() const { return scene_; }
    void setName(std::string name) override;
    Transform* transform() const { return transform_; }

    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return inParentTag_ ? ActiveInParentTag() : activeInHierarchy_; }
    void SetActive(bool active);

    // Components in attachment order; the Transform is always the first.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    Component* AddComponent(const ComponentType& type);
    Component* GetComponent(const ComponentType& type) const;
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Calls the named method on every component that registered it.
    void SendMessage(std::string_view method, const MessageArg& arg = {}) const;
    bool HasMethod(std::string_view method) const;

    GameObject* parentObject() const;

    // Process-wide finds over every loaded scene of the current world (active objects only).
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static GameObject* FindGameObjectWithTag(std::string_view tag) { return FindWithTag(tag); }
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
    friend class World;
    friend class Transform;
    friend class Scene;
    friend class SceneManager;
    friend class Component;
    friend struct detail::ObjectBuilder;
    friend class SiblingList;

    GameObject(World& world, std::string name);
    void Attach(std::unique_ptr<Component> c);
    void SetActiveInHierarchy(bool value);  // propagates; delivers OnEnable / OnDisable
    // Asks for the memory the walk over the child slots `data[0, n)` reads a few steps after `i`.
    static void PrefetchChildren(const std::uintptr_t* data, size_t i, size_t n);
    // Tag bits of a bare leaf's slot in its parent's children.
    enum : unsigned { kTagged = 1, kTagSelf = 2, kTagActive = 4 };
    bool ActiveInParentTag() const;
    void SetParentTagBit(unsigned bit, bool on);
    // Lists a child (at the end, or at a live index), tagging it when it is a bare leaf.
    void AddChild(GameObject* child, size_t index = static_cast<size_t>(-1));
    void RemoveChild(GameObject* child);
    void PutFlagsInParentTag();  // a bare leaf only; its Transform's parent must list it
    void TakeFlagsFromParentTag();
    void NoteComponents() { firstComponent_ = components_.size() > 1 ? components_[1].get() : nullptr; }
    void CollectComponentsInChildren(const ComponentType& type, bool includeInactive, bool firstOnly,
                                     std::vector<Component*>& out) const;

    World* world_;
    // Read by every activation walk: kept together, in the object's second cache line.
    Transform* transform_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;             // becomes true when placed in the world
    bool destroyed_ = false;                     // Destroy requested or done
    bool inParentTag_ = false;                   // the flags live in the parent's slot (see above)
    std::uint32_t slot_ = SiblingList::kNoSlot;  // in its parent's children or its scene's roots
    Component* firstComponent_ = nullptr;  // components_[1] if any, for walks to fetch ahead (NoteComponents)
    std::vector<std::unique_ptr<Component>> components_;
    SiblingList children_;  // their Transforms' order is the hierarchy's
    Scene* scene_ = nullptr;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    size_t worldIndex_ = 0;
    std::uint32_t nameSlot_ = SiblingList::kNoSlot;  // in the world's index of names
};

}  // namespace engine

#include "engine/core/Component.h"

namespace engine {

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    }
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<Component*> found;
    CollectComponentsInChildren(T::StaticType(), includeInactive, true, found);
    return found.empty() ? nullptr : static_cast<T*>(found.front());
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<Component*> found;
    CollectComponentsInChildren(T::StaticType(), includeInactive, false, found);
    std::vector<T*> out;
    out.reserve(found.size());
    for (auto* c : found) out.push_back(static_cast<T*>(c));
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* go = this; go; go = go->parentObject()) {
        if (T* t = go->GetComponent<T>()) return t;
    }
    return nullptr;
}

}  // namespace engine

/*
 * Keeps an object's components, children and active state in step, and delivers the hooks that
 * follow from a change. SetActive records the object's own flag, then SetActiveInHierarchy carries
 * the effective state down the tree, components before children. A bare leaf (only a Transform, no
 * child slots) has its flags mirrored in the tag bits of its slot in the parent's list, so the
 * walk can settle it without touching the object; the flags must be taken back before it gains a
 * component or child, or leaves the parent. ObjectBuilder assembles hierarchies without running
 * hooks.
 */
#include "engine/core/GameObject.h"

#include <deque>

#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {

GameObject::GameObject(World& world, std::string name) : Object(std::move(name)), world_(&world) {
    auto t = std::make_unique<Transform>();
    // The Transform takes index 0 for good; loops over behaviours start at 1 because of it.
    transform_ = t.get();
    t->gameObject_ = this;
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

void GameObject::setName(std::string name) {
    // Done while the old name is still readable, since the world is told of the object before and
    // after the change.
    world_->Unname(this);
    Object::setName(std::move(name));
    world_->Name(this);
}

GameObject* GameObject::parentObject() const {
    Transform* p = transform_->parent();
    return p ? p->gameObject() : nullptr;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // The parent's walk reads this bit instead of the object, so it has to follow activeSelf_.
    if (inParentTag_) SetParentTagBit(kTagSelf, active);
    if (!scene_) return;  // not placed yet: Place decides
    Transform* p = transform_->parent();
    // Effective state needs both: switching on an object under an inactive parent passes false
    // here, so no hook runs until the parent is activated. A root counts as having an active
    // parent.
    bool parentActive = p ? p->gameObject()->activeInHierarchy() : true;
    SetActiveInHierarchy(active && parentActive);
}

bool GameObject::ActiveInParentTag() const {
    return (parentObject()->children_.TagOf(slot_) & kTagActive) != 0;
}

void GameObject::SetParentTagBit(unsigned bit, bool on) {
    SiblingList& siblings = parentObject()->children_;
    const unsigned tag = siblings.TagOf(slot_);
    siblings.SetTag(slot_, on ? tag | bit : tag & ~bit);
}

// Needs a parent and a valid slot_, so it is called only after the child is in the list. Objects
// that are not bare leaves are left untagged, and the walk then visits them one by one.
void GameObject::PutFlagsInParentTag() {
    if (inParentTag_ || destroyed_ || components_.size() != 1 || !children_.NoSlots()) return;
    parentObject()->children_.SetTag(
        slot_, kTagged | (activeSelf_ ? kTagSelf : 0u) | (activeInHierarchy_ ? kTagActive : 0u));
    inParentTag_ = true;
}

void GameObject::TakeFlagsFromParentTag() {
    if (!inParentTag_) return;
    // Only this flag is copied back: while tagged, the tag holds its current value, whereas
    // activeSelf_ is written in both places. It must be read before the tag is cleared.
    activeInHierarchy_ = ActiveInParentTag();
    parentObject()->children_.SetTag(slot_, 0);
    inParentTag_ = false;
}

void GameObject::AddChild(GameObject* child, size_t index) {
    TakeFlagsFromParentTag();  // a leaf no more
    // The largest size_t value stands for appending at the end.
    if (index == static_cast<size_t>(-1)) {
        children_.PushBack(child);
    } else {
        children_.Insert(index, child);
    }
    child->PutFlagsInParentTag();
}

void GameObject::RemoveChild(GameObject* child) {
    if (!children_.Contains(child)) return;
    // The flags live in the slot, so they are fetched before the slot is given up.
    child->TakeFlagsFromParentTag();
    children_.Remove(child);
}

void GameObject::SetActiveInHierarchy(bool value) {
    if (inParentTag_) {
        SetParentTagBit(kTagActive, value);  // a bare leaf: nothing to tell
        return;
    }
    if (destroyed_) return;
    // Nothing below can need a change either, and a repeated call from a hook ends here.
    if (activeInHierarchy_ == value) {
        return;
    }
    activeInHierarchy_ = value;
    // Index loops: a hook may add components or children. The Transform (always first) has no hooks. A hook
    // that turns this object back runs a walk of its own to the end, which settles everything: this one
    // stops there rather than undo it.
    const auto turnedBack = [this, value] { return activeInHierarchy_ != value; };
    for (size_t i = 1; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroying_) continue;
        if (value) {
            // Awake runs once in a component's life, at the first activation, even if the
            // component is disabled.
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
                if (turnedBack()) return;
            }
            if (c->enabled_ && !c->enabledCalled_) {
                // Set before the hook, so that a setEnabled(false) inside OnEnable sees it and
                // delivers OnDisable.
                c->enabledCalled_ = true;
                if (c->MayEnlist()) world_->Enlist(c);
                if (c->onEnable_) {
                    c->OnEnable();
                    if (turnedBack()) return;
                }
            }
        } else {
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                if (c->Listed()) world_->Delist(c);
                if (c->onDisable_) {
                    c->OnDisable();
                    if (turnedBack()) return;
                }
            }
            // Deactivation ends the tasks the object's components own, disabled components' too.
            if (c->startedTasks_) world_->tasks().StopAll(c);
        }
    }
    if (children_.NoSlots()) return;
    const SiblingList::Walk guard = children_.walk();  // hooks below may add or remove children
    auto& slots = children_.items_;
    const std::uintptr_t activeBit = value ? std::uintptr_t{kTagActive} : 0;
    static_assert(kTagActive == kTagSelf << 1);
    // Clears the active bit, then moves the self bit one place up into it, which is why the two
    // must be adjacent. When activating, a leaf with its self bit set becomes active and one
    // without stays inactive; when deactivating, activeBit is 0 and both end inactive.
    const auto settle = [activeBit](std::uintptr_t entry) {
        return (entry & ~std::uintptr_t{kTagActive}) | ((entry & kTagSelf) << 1 & activeBit);
    };
    for (size_t i = children_.begin_;; ++i) {
        // Bare leaves run no hooks, so the slots stay put while a run of them is settled here, in blocks
        // where it can.
        std::uintptr_t* const data = slots.data();
        // Read afresh on each outer pass, like the data pointer, because a child's hooks may have
        // added slots or moved the storage.
        const size_t n = slots.size();
        constexpr size_t kBlock = 8;
        while (i < n && (data[i] & kTagged)) {
            // The loop condition has checked the first entry, so only the other seven are tested.
            // With i = 3 and n = 12, all tagged, entries 3 to 10 are settled together and entry 11
            // alone.
            if (i + kBlock <= n) {
                std::uintptr_t all = kTagged;
                for (size_t k = 1; k < kBlock; ++k) all &= data[i + k];
                if (all) {
                    for (size_t k = 0; k < kBlock; ++k) data[i + k] = settle(data[i + k]);
                    i += kBlock;
                    continue;
                }
            }
            data[i] = settle(data[i]);
            ++i;
        }
        if (i >= n) return;
        GameObject* child = SiblingList::ObjectIn(data[i]);
        if (!child) continue;
        PrefetchChildren(data, i, n);
        // A child that is switched off itself stays inactive under an active parent.
        const bool childValue = value && child->activeSelf_;
        if (child->activeInHierarchy_ == childValue || child->destroyed_) continue;
        if (child->components_.size() == 1 && child->children_.NoSlots()) {
            child->activeInHierarchy_ = childValue;  // a bare leaf, untagged: nothing to tell
        } else {
            child->SetActiveInHierarchy(childValue);  // hooks: the slots may move
            // A hook below may have switched this object, whose own walk has then already settled
            // the remaining children.
            if (turnedBack()) return;
        }
    }
}

void GameObject::PrefetchChildren(const std::uintptr_t* data, size_t i, size_t n) {
    // A child with hooks waits on the object, then on its component array and first component (which the
    // object names, so that both are asked for at once). Each is asked for a few children before the step
    // that reads it.
    constexpr size_t kObject = 16;
    // Half the distance of kObject: at i = 0 the walk asks for the object in slot 16, and at i = 8
    // it reads that object to ask for its components. These are hints only and change no result.
    constexpr size_t kComponent = 8;
    const auto hooked = [&](size_t at) -> const GameObject* {
        return at < n && !(data[at] & kTagged) ? SiblingList::ObjectIn(data[at]) : nullptr;
    };
    if (const GameObject* go = hooked(i + kObject)) SiblingList::Prefetch(go);
    if (const GameObject* go = hooked(i + kComponent); go && go->firstComponent_) {
        // Entry 0 is the Transform, which the walk skips.
        __builtin_prefetch(go->components_.data() + 1);
        // Its flags: the walk reads the virtual table only for hooks still called.
        const Component* c = go->firstComponent_;
        __builtin_prefetch(&c->enabled_);
        __builtin_prefetch(&c->onDisable_);
    }
}

// On an inactive object, Awake and OnEnable wait for the activation walk, which finds awoken_ and
// enabledCalled_ still false.
void GameObject::Attach(std::unique_ptr<Component> c) {
    TakeFlagsFromParentTag();  // bare no more
    Component* raw = c.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    NoteComponents();
    world_->RegisterComponent(raw);
    if (activeInHierarchy_) {
        raw->awoken_ = true;
        raw->Awake();
        // Checked again because Awake may have disabled or destroyed the component or deactivated
        // the object.
        if (raw->enabled_ && activeInHierarchy_ && !raw->destroying_) {
            raw->enabledCalled_ = true;
            world_->Enlist(raw);
            raw->OnEnable();
        }
    }
}

// Returns null for types that cannot be created. On an active object the hooks have already run on
// return, so they cannot see fields the caller sets afterwards.
Component* GameObject::AddComponent(const ComponentType& type) {
    if (!type.create) return nullptr;
    auto c = type.create();
    Component* raw = c.get();
    Attach(std::move(c));
    return raw;
}

// The first match in attachment order; asking for the Component type itself therefore gives the
// Transform.
Component* GameObject::GetComponent(const ComponentType& type) const {
    for (auto& c : components_) {
        if (!c->destroying_ && c->GetType().IsA(type)) return c.get();
    }
    return nullptr;
}

bool GameObject::HasMethod(std::string_view method) const {
    for (auto& c : components_) {
        if (!c->destroying_ && c->GetType().FindMethod(method)) return true;
    }
    return false;
}

// Reaches disabled components and inactive objects too, as only destruction is checked.
void GameObject::SendMessage(std::string_view method, const MessageArg& arg) const {
    // Snapshot: a receiver may add or remove components.
    std::vector<Ref<Component>> receivers;
    for (auto& c : components_) {
        if (!c->destroying_ && c->GetType().FindMethod(method)) receivers.emplace_back(c.get());
    }
    for (auto& r : receivers) {
        // Null if an earlier receiver's call destroyed this one.
        if (Component* c = r.get()) {
            if (const MethodDesc* m = c->GetType().FindMethod(method)) m->call(*c, arg);
        }
    }
}

// Depth first, an object's own components before its children's. With firstOnly, `out` must be
// empty on entry, as a non-empty list is taken to mean that the match was found.
void GameObject::CollectComponentsInChildren(const ComponentType& type, bool includeInactive, bool firstOnly,
                                             std::vector<Component*>& out) const {
    // Cuts off the whole subtree, since nothing below an inactive object is active in the
    // hierarchy.
    if (!includeInactive && !activeInHierarchy()) return;
    // Also true for the Transform's base types, so a search for Component includes Transforms.
    const size_t first = Transform::StaticType().IsA(type) ? 0 : 1;  // the Transform only when asked for
    for (size_t i = first; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c->destroying_ && c->GetType().IsA(type)) {
            out.push_back(c);
            if (firstOnly) return;
        }
    }
    for (GameObject* child : children_.walk()) {
        child->CollectComponentsInChildren(type, includeInactive, firstOnly, out);
        if (firstOnly && !out.empty()) return;
    }
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    World* w = World::Current();
    return w ? w->Find(nameOrPath) : nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    World* w = World::Current();
    return w ? w->FindWithTag(tag) : nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    World* w = World::Current();
    return w ? w->FindGameObjectsWithTag(tag) : std::vector<GameObject*>{};
}

namespace detail {

// Unlike SetActive, writes the flag without passing the change on, so no hooks run.
void ObjectBuilder::SetActiveSelf(GameObject& go, bool active) {
    go.activeSelf_ = active;
    if (go.inParentTag_) go.SetParentTagBit(GameObject::kTagSelf, active);
}

void ObjectBuilder::SetLocal(Transform& t, const Vector3& position, const Quaternion& rotation,
                             const Vector3& scale) {
    t.localPosition_ = position;
    t.localRotation_ = rotation;
    t.localScale_ = scale;
}

void ObjectBuilder::AttachChild(Transform& parent, Transform& child) {
    // Set before AddChild, which ends by tagging the child and finds the parent through this
    // pointer.
    child.parent_ = &parent;
    parent.gameObject()->AddChild(child.gameObject());
}

// Neither registers the component nor runs its hooks: RegisterAll does the first for a whole tree,
// and the hooks wait for activation.
Component* ObjectBuilder::AddComponent(GameObject& go, std::unique_ptr<Component> c, bool enabled) {
    go.TakeFlagsFromParentTag();
    Component* raw = c.get();
    raw->gameObject_ = &go;
    raw->enabled_ = enabled;
    go.components_.push_back(std::move(c));
    go.NoteComponents();
    return raw;
}

void ObjectBuilder::RegisterAll(World& world, GameObject& root) {
    // An explicit stack keeps deep hierarchies off the call stack; siblings are handled in the
    // reverse of the order they were pushed.
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        for (size_t i = 1; i < go->components_.size(); ++i) world.RegisterComponent(go->components_[i].get());
        for (GameObject* c : go->children_.walk()) stack.push_back(c);
    }
}

}  // namespace detail

}  // namespace engine

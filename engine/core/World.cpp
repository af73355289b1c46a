/*
 * Runs a world's frames and keeps the books that let objects and components come and go while
 * those frames run. Step sets the time state, then runs the phases in a fixed order. Components
 * reach them through Enlist, which queues an unstarted one for Start and a started one for the
 * per-frame lists. Whatever leaves during a frame leaves a null hole rather than shifting its
 * neighbours, and CompactLists closes the holes at the end of the frame. Objects, components and
 * names store their own slot numbers, so any code that moves an entry must also update the number
 * stored in it.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"

namespace engine {

namespace {
// Changed together with the log's thread router, here and in the destructor, so that facades and
// log lines reach the same world.
thread_local World* t_current = nullptr;
thread_local std::vector<World*> t_alive;  // this thread's worlds in the order made
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

namespace detail {
// The counter is atomic because worlds on different threads may first use a service type at the
// same moment. Ids are shared by all worlds, so a world's slot table can have null gaps for
// services it never made.
std::size_t NextServiceId() {
    static std::atomic<std::size_t> next{0};
    return next++;
}
}  // namespace detail

// The SceneManager receives this world while it is still being built: members declared after
// scenes_, such as objects_ and the frame lists, do not exist yet, so its constructor must not
// create objects.
World::World(std::unique_ptr<Clock> clock)
    : clock_(std::move(clock)), scenes_(std::make_unique<SceneManager>(*this)) {
    tasks_.SetClock(&frameClock_);
    // Owners are components: their invokes run while their object is active.
    tasks_.SetOwnerCheck([](const void* owner) {
        // The cast from void* is valid only if the owner was handed over as a Component*, not as a
        // pointer to a derived class.
        const GameObject* go = static_cast<const Component*>(owner)->gameObject();
        // Only the object's activity counts here: a component that is disabled on an active object
        // still gets its invokes.
        return go && go->activeInHierarchy();
    });
    tasks_.SetInvokeCall([](void* owner, const std::string& method) {
        auto* c = static_cast<Component*>(owner);
        if (const MethodDesc* m = c->GetType().FindMethod(method)) {
            m->call(*c, {});
        } else {
            Log::Warning("Trying to Invoke method: " + c->GetType().name + "." + method +
                         " couldn't be called.");
        }
    });
    // The list is per thread, so a world has to be destroyed on the thread that made it for its
    // entry to be found and erased.
    t_alive.push_back(this);
    MakeCurrent();
}

World::~World() {
    World* outer = t_current;
    MakeCurrent();  // OnDestroy and service destructors reach this world through the facades
    // Host calls never delivered are said to be lost (never their text: it may carry a token).
    for (const HostCall& call : hostWaiting_) {
        Log::Warning("Host message for '" + call.object + "." + call.method +
                     "' dropped: no object of that name appeared.");
    }
    // Objects first (their OnDestroy may still use services), then services (last made first), then the rest.
    for (auto& o : objects_) {
        // Only parentless objects start a destroy, since each takes its children along. Destroyed
        // entries become null in place, which is why the loop tests for null.
        if (o && !o->transform()->parent()) DestroyObjectNow(o.get());
    }
    objects_.clear();
    // Reverse order lets a service still use the ones made before it while it is being destroyed.
    while (!services_.empty()) {
        services_.back().reset();
        services_.pop_back();
    }
    std::fill(serviceSlots_.begin(), serviceSlots_.end(), nullptr);
    std::erase(t_alive, this);
    // If another world was current, it becomes current again. If this one was, the youngest world
    // left on the thread takes over, or none. The log router must move too, because log_ dies with
    // this object.
    World* restore = outer != this ? outer : (t_alive.empty() ? nullptr : t_alive.back());
    t_current = restore;
    Log::SetThreadRouter(restore ? &restore->log_ : nullptr);
}

World* World::Current() {
    return t_current;
}

void World::MakeCurrent() {
    t_current = this;
    Log::SetThreadRouter(&log_);
}

// ---------------------------------------------------------------------------------------------------------
// Frame

void World::Tick() {
    Step(clock_->NextDelta());
}

void World::StepFrames(int frames, double deltaSeconds) {
    for (int i = 0; i < frames; ++i) Step(deltaSeconds);
}

// The end is set 1e-9 early so that rounding does not add a frame: 0.5 seconds at 0.1 gives five
// frames even if the sum lands just below 0.5. The delta must be positive, or the end is never
// reached.
void World::StepSeconds(double seconds, double deltaSeconds) {
    const double end = time_.unscaledTime + seconds - 1e-9;
    while (time_.unscaledTime < end) Step(deltaSeconds);
}

void World::Step(double delta) {
    // Remembered so that a world stepped from inside another world's frame hands the thread back
    // at the end. With no previous world, this one stays current.
    World* previous = t_current;
    MakeCurrent();
    ticking_ = true;

    ++time_.frameCount;
    time_.unscaledDeltaTime = static_cast<float>(delta);
    // With a delta of 0.02 and a timeScale of 0.5, deltaTime is 0.01 while unscaledDeltaTime stays
    // 0.02. At timeScale 0 the scaled time stands still, but frames, unscaled time and realtime go
    // on.
    time_.deltaTime = static_cast<float>(delta * time_.timeScale);
    time_.unscaledTime += delta;
    time_.realtimeSinceStartup += delta;
    time_.time += delta * time_.timeScale;
    // The scheduler reads time through this clock, so it must be filled in before BeginFrame and
    // the waits below.
    frameClock_.frame = time_.frameCount;
    frameClock_.time = time_.time;
    frameClock_.realtime = time_.realtimeSinceStartup;
    tasks_.BeginFrame();

    RunHooks(FramePhase::Sources);
    RunHooks(FramePhase::FrameStart);
    DeliverHostMessages();
    RunFixedSteps();
    RunStarts();
    RunUpdates<kUpdateList>();
    scenes_->ProcessLoads();
    tasks_.ResumeFrameWaits();
    tasks_.ResumeTimedWaits();
    RunHooks(FramePhase::AfterTasks);
    RunUpdates<kLateUpdateList>();
    tasks_.ResumeEndOfFrame();
    RunHooks(FramePhase::EndOfFrame);
    // Destroys come after every hook of the frame, so an object passed to Destroy without a delay
    // still takes part in the rest of it.
    ProcessDestroys();
    scenes_->ProcessUnloads();
    CompactLists();

    ticking_ = false;
    if (previous && previous != this) previous->MakeCurrent();
}

// Scaled frame time is saved up and spent in whole fixed steps; the remainder carries over. With a
// fixed step of 0.02, a frame of 0.05 runs two steps and leaves 0.01 for the next frame.
void World::RunFixedSteps() {
    fixedAccumulator_ += time_.deltaTime;
    int steps = 0;
    time_.inFixedStep = true;
    // The 1e-7 tolerance lets a step run when float rounding leaves the sum a hair short of a full
    // step.
    while (fixedAccumulator_ >= time_.fixedDeltaTime - 1e-7 && steps < kMaxFixedStepsPerFrame) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        ++steps;
        RunUpdates<kFixedUpdateList>();
    }
    // With a fixed step of 0.02, a frame of one second runs 8 steps (0.16) and the other 0.84 is
    // thrown away, so physics time falls behind instead of making the next frames longer still.
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0;  // a long frame does not snowball
    time_.inFixedStep = false;
}

void World::RunStarts() {
    // Index loop: a Start may create components whose Start then runs in this same pass.
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        Component* c = pendingStarts_[i];
        if (!c) continue;
        // Cleared before the checks: a component that is inactive now drops out of the queue, and
        // Enlist can queue it again when it becomes active.
        c->startIndex_ = Component::kUnlisted;
        if (c->started_ || !c->isActiveAndEnabled()) continue;
        // Set before the call, so that a component switched off and on again inside its own Start
        // goes to the frame lists and is not queued for a second Start.
        c->started_ = true;
        c->Start();
        if (c->enabledCalled_ && !c->destroying_) Enlist(c);  // its per-frame hooks from now on
    }
    pendingStarts_.clear();
}

// Only started, active, enabled components that override the hook are listed: the pass checks nothing
// else.
template <World::FrameList K>
void World::RunUpdates() {
    // Held by reference and read by index, because a hook that enables a component may grow the
    // vector and move its storage.
    std::vector<Component*>& list = lists_[K];
    const size_t count = list.size();  // components listed during the pass wait for the next frame
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        // A component that left during the pass is null here. Erasing it at once would shift the
        // rest and make the loop skip one.
        if (!c) continue;
        // A plain virtual call per entry: what a tick costs beyond the hooks themselves.
        if constexpr (K == kUpdateList) {
            c->Update();
        } else if constexpr (K == kLateUpdateList) {
            c->LateUpdate();
        } else {
            c->FixedUpdate();
        }
    }
}

void World::CompactLists() {
    // A frame list is walked every frame: its holes go at the end of the frame that made them. The objects
    // are walked only by finds, which skip holes: they are closed once they outnumber the living.
    for (int k = 0; k < 3; ++k) {
        if (!listHoles_[k]) continue;
        listHoles_[k] = false;
        auto& list = lists_[k];
        std::erase(list, nullptr);
        // Later removals go straight to the stored index, so every survivor needs its new
        // position.
        for (size_t i = 0; i < list.size(); ++i) list[i]->listIndex_[k] = static_cast<std::uint32_t>(i);
    }
    // With 100 living objects, 100 holes are kept and the 101st triggers the compaction; with 10
    // living, it takes 65. The cost of renumbering is thus spread over many destroys. The erase
    // keeps creation order, on which the finds rely.
    if (objectHoles_ > 64 && objectHoles_ > liveObjects_) {
        objectHoles_ = 0;
        std::erase(objects_, nullptr);
        for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->worldIndex_ = i;
    }
}

// Safe to repeat: a component already queued or already in a list keeps its one entry.
// Unregistered components are ignored, and RegisterComponent catches up for those enabled earlier.
void World::Enlist(Component* c) {
    if (!c->registered_) return;
    if (!c->started_) {  // listed once started
        if (c->startIndex_ == Component::kUnlisted) {
            c->startIndex_ = static_cast<std::uint32_t>(pendingStarts_.size());
            pendingStarts_.push_back(c);
        }
        return;
    }
    for (int k = 0; k < 3; ++k) {
        if (!c->overrides_[k] || c->listIndex_[k] != Component::kUnlisted) continue;
        c->listIndex_[k] = static_cast<std::uint32_t>(lists_[k].size());
        lists_[k].push_back(c);
    }
}

void World::Unlist(Component* c, FrameList k) {
    const std::uint32_t index = c->listIndex_[k];
    if (index == Component::kUnlisted) return;
    lists_[k][index] = nullptr;
    c->listIndex_[k] = Component::kUnlisted;
    listHoles_[k] = true;
}

// Clears both kinds of membership, since a component may be switched off while it still waits for
// its Start.
void World::Delist(Component* c) {
    for (int k = 0; k < 3; ++k) Unlist(c, static_cast<FrameList>(k));
    if (c->startIndex_ != Component::kUnlisted) {
        pendingStarts_[c->startIndex_] = nullptr;
        c->startIndex_ = Component::kUnlisted;
    }
}

void World::DropHook(Component* c, FrameList k) {
    // Cleared so that a later Enlist does not put the component back in this list.
    c->overrides_[k] = false;
    Unlist(c, k);
}

void World::RegisterComponent(Component* c) {
    // Transforms never enter the buckets or the frame lists, so ComponentsOf does not return them,
    // while FindObjectsOfType does.
    if (c->registered_ || dynamic_cast<Transform*>(c)) return;
    c->registered_ = true;
    const ComponentType* type = &c->GetType();
    // The index offered is the one a new bucket would get. If the type is known, the existing
    // index is kept and no bucket is added.
    auto [it, added] = bucketOf_.try_emplace(type, static_cast<std::uint32_t>(buckets_.size()));
    if (added) buckets_.push_back(TypeBucket{type, {}});
    auto& items = buckets_[it->second].items;
    c->bucket_ = it->second;
    c->bucketSlot_ = static_cast<std::uint32_t>(items.size());
    items.push_back(c);
    // An Enlist that came before registration was turned away, so it is made up for here.
    if (c->enabledCalled_) Enlist(c);
}

void World::UnregisterComponent(Component* c) {
    Delist(c);
    c->registered_ = false;
    if (c->bucket_ == Component::kUnlisted) return;
    // The last entry fills the gap: removing A from [A, B, C] gives [C, B], and C's slot becomes
    // 0. When the component is itself the last, it is written over itself and popped, and its slot
    // is reset afterwards.
    auto& items = buckets_[c->bucket_].items;
    Component* last = items.back();
    items[c->bucketSlot_] = last;
    last->bucketSlot_ = c->bucketSlot_;
    items.pop_back();
    c->bucket_ = c->bucketSlot_ = Component::kUnlisted;
}

void World::Name(GameObject* go) {
    auto& bucket = byName_[go->name()];
    go->nameSlot_ = static_cast<std::uint32_t>(bucket.size());
    bucket.push_back(go);
}

// Looks the bucket up by the current name, so a rename has to call this under the old name, then
// Name under the new one. Otherwise the stored slot would be applied to the wrong bucket.
void World::Unname(GameObject* go) {
    if (go->nameSlot_ == SiblingList::kNoSlot) return;
    auto it = byName_.find(std::string_view(go->name()));
    if (it == byName_.end()) return;
    auto& bucket = it->second;
    GameObject* last = bucket.back();
    bucket[go->nameSlot_] = last;
    last->nameSlot_ = go->nameSlot_;
    bucket.pop_back();
    go->nameSlot_ = SiblingList::kNoSlot;
    if (bucket.empty()) byName_.erase(it);
}

// Returns the live bucket, not a copy, and the bucket disappears with its last object: use the
// result before objects are made, renamed or destroyed. Inactive and unplaced objects are in it
// too, and swap-removes disturb creation order.
const std::vector<GameObject*>& World::ObjectsNamed(std::string_view name) const {
    static const std::vector<GameObject*> none;
    auto it = byName_.find(name);
    return it == byName_.end() ? none : it->second;
}

std::vector<Component*> World::ComponentsOf(const ComponentType& type) const {
    std::vector<Component*> out;
    for (const TypeBucket& b : buckets_) {
        // The type test is made once per bucket, since all its items share one exact type.
        // Disabled and inactive components are included; only those being destroyed are left out.
        if (!b.type->IsA(type)) continue;
        for (Component* c : b.items) {
            if (!c->destroying_) out.push_back(c);
        }
    }
    return out;
}

int World::AddHook(FramePhase phase, std::function<void()> fn) {
    int id = nextHookId_++;
    hooks_.push_back(std::make_unique<Hook>(Hook{id, phase, std::move(fn)}));
    return id;
}

void World::RemoveHook(int id) {
    for (auto& h : hooks_) {
        if (h->id == id) {
            h->removed = true;  // erased after the pass: the hook may be the one running
            hooksDirty_ = true;
        }
    }
    // Erased at once only when no pass is running, because erasing shifts the indexes a pass is
    // counting through.
    if (runningHooks_ == 0) EraseRemovedHooks();
}

void World::EraseRemovedHooks() {
    if (!hooksDirty_) return;
    hooksDirty_ = false;
    std::erase_if(hooks_, [](const auto& h) { return h->removed; });
}

void World::RunHooks(FramePhase phase) {
    // A counter rather than a flag: if a hook starts another pass, only the outermost one may
    // erase.
    ++runningHooks_;
    const size_t count = hooks_.size();  // hooks added during the pass run from the next one
    for (size_t i = 0; i < count; ++i) {
        Hook& h = *hooks_[i];
        if (h.phase == phase && !h.removed) h.fn();
    }
    --runningHooks_;
    if (runningHooks_ == 0) EraseRemovedHooks();
}

// ---------------------------------------------------------------------------------------------------------
// Host messages

void World::PostHostMessage(std::string object, std::string method, std::string text) {
    std::lock_guard lock(hostMutex_);
    hostInbox_.push_back(HostCall{std::move(object), std::move(method), std::move(text)});
}

void World::DeliverHostMessages() {
    std::vector<HostCall> incoming;
    {
        std::lock_guard lock(hostMutex_);
        // Swapping keeps the lock short and releases it before any target runs, so a handler may
        // post again without deadlock. Its message is delivered in the next frame.
        incoming.swap(hostInbox_);
    }
    if (incoming.empty() && hostWaiting_.empty()) return;
    // Older waiting calls go ahead of the new ones, which keeps the order in which they were
    // posted.
    auto calls = std::move(hostWaiting_);
    hostWaiting_.clear();
    calls.insert(calls.end(), std::make_move_iterator(incoming.begin()),
                 std::make_move_iterator(incoming.end()));
    std::unordered_set<std::string> blocked;  // keep per-object order: once one waits, later ones wait too
    for (auto& call : calls) {
        // If a call to X waits and a later handler in this loop creates X, the next call to X
        // would overtake the first; the blocked set prevents that. Find sees active objects only,
        // so a call to an inactive object waits as well.
        GameObject* target = blocked.count(call.object) ? nullptr : Find(call.object);
        if (!target) {
            blocked.insert(call.object);
            // The limit is shared by all objects. When it is reached, the newest call is dropped
            // and the ones already waiting stay.
            if (hostWaiting_.size() >= kHostQueueLimit) {
                Log::Warning("Host message for '" + call.object + "." + call.method +
                             "' dropped: the queue of messages waiting for their object is full.");
                continue;
            }
            if (!call.announced) {
                Log::Info("Host message for '" + call.object + "." + call.method +
                          "' waits: no object of that name yet.");
                call.announced = true;
            }
            hostWaiting_.push_back(std::move(call));
            continue;
        }
        if (!target->HasMethod(call.method)) {
            Log::Warning("Host message for '" + call.object + "." + call.method + "' dropped: '" +
                         call.object + "' has no method of that name.");
            continue;
        }
        target->SendMessage(call.method, MessageArg(std::move(call.text)));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Objects

GameObject* World::NewObject(std::string name) {
    auto go = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject* raw = go.get();
    // Taken before the push, so it equals the slot the object is about to fill.
    raw->worldIndex_ = objects_.size();
    objects_.push_back(std::move(go));
    Name(raw);
    ++liveObjects_;
    return raw;
}

GameObject* World::CreateUnplaced(std::string name) {
    return NewObject(std::move(name));
}

GameObject* World::CreateGameObject(std::string name, Scene* scene) {
    GameObject* go = NewObject(std::move(name));
    Place(go, scene);
    return go;
}

// Assigning scene_ is what makes the hierarchy visible to the finds, which skip objects without a
// scene. Without an active scene, one is created.
void World::Place(GameObject* root, Scene* scene) {
    if (!scene) scene = scenes_->GetActiveScene();
    if (!scene) scene = scenes_->CreateScene("Untitled");
    // Every object of the hierarchy joins the scene; then activation runs the hooks top-down.
    std::vector<Transform*> stack{root->transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject()->scene_ = scene;
        for (Transform* c : t->children()) stack.push_back(c);
    }
    if (Transform* p = root->transform()->parent()) {
        // A child of an inactive parent stays inactive whatever its own flag says. Only a
        // parentless object is listed as a root of the scene.
        root->SetActiveInHierarchy(root->activeSelf_ && p->gameObject()->activeInHierarchy());
    } else {
        scene->AddRoot(root);
        root->SetActiveInHierarchy(root->activeSelf_);
    }
}

void World::CopyFields(const GameObject& from, GameObject& to,
                       const std::unordered_map<const Object*, Object*>& remap) {
    // Slot 0 is left out because Instantiate copies the transform's values itself.
    for (size_t i = 1; i < from.components_.size() && i < to.components_.size(); ++i) {
        const Component& src = *from.components_[i];
        Component& dst = *to.components_[i];
        dst.enabled_ = src.enabled_;
        for (const FieldDesc* f : src.GetType().AllFields()) {
            CopyFieldValue(*f->type, f->Get(src), f->Get(dst), remap);
        }
    }
}

// Works in two passes: first all objects and components are made and entered in remap, then fields
// are copied. Copying needs the full map, since a field may refer to an object of the hierarchy
// that would otherwise not have its copy yet. Hooks run last, in Place.
GameObject* World::Instantiate(const GameObject& original, Transform* parent, bool worldPositionStays) {
    std::unordered_map<const Object*, Object*> remap;
    std::vector<std::pair<const GameObject*, GameObject*>> pairs;

    // Build the copy's hierarchy, unplaced, with components created but no hooks run yet.
    std::vector<std::pair<const GameObject*, GameObject*>> stack;
    auto makeCopy = [&](const GameObject& src, const std::string& name) {
        GameObject* copy = NewObject(name);
        copy->tag_ = src.tag_;
        copy->layer_ = src.layer_;
        copy->activeSelf_ = src.activeSelf_;
        Transform* st = src.transform_;
        copy->transform_->localPosition_ = st->localPosition_;
        copy->transform_->localRotation_ = st->localRotation_;
        copy->transform_->localScale_ = st->localScale_;
        remap[&src] = copy;
        remap[st] = copy->transform_;
        for (size_t i = 1; i < src.components_.size(); ++i) {
            const Component& sc = *src.components_[i];
            std::unique_ptr<Component> cc;
            if (sc.GetType().create) cc = sc.GetType().create();
            if (!cc) {
                Log::Error("Instantiate: component type '" + sc.GetType().name + "' cannot be copied");
                continue;
            }
            cc->gameObject_ = copy;
            remap[&sc] = cc.get();
            copy->components_.push_back(std::move(cc));
        }
        copy->NoteComponents();
        pairs.emplace_back(&src, copy);
        return copy;
    };

    GameObject* root = makeCopy(original, original.name() + "(Clone)");
    stack.emplace_back(&original, root);
    while (!stack.empty()) {
        auto [src, dst] = stack.back();
        stack.pop_back();
        for (Transform* child : src->transform_->children()) {
            GameObject* c = makeCopy(*child->gameObject(), child->gameObject()->name());
            c->transform_->parent_ = dst->transform_;
            dst->AddChild(c);
            stack.emplace_back(child->gameObject(), c);
        }
    }
    for (auto& [src, dst] : pairs) {
        CopyFields(*src, *dst, remap);
        // Registered before Place activates them, because Enlist ignores unregistered components.
        for (size_t i = 1; i < dst->components_.size(); ++i) RegisterComponent(dst->components_[i].get());
    }

    if (parent) {
        Vector3 worldPos = original.transform_->position();
        Quaternion worldRot = original.transform_->rotation();
        root->transform_->parent_ = parent;
        parent->gameObject()->AddChild(root);
        // Take an original at world x 5 and local x 3, and a new parent at x 10, unrotated and
        // unscaled. If the world position stays, the copy is at world x 5; if not, it keeps local
        // x 3 and ends up at world x 13.
        if (worldPositionStays) {
            root->transform_->setPosition(worldPos);
            root->transform_->setRotation(worldRot);
        }
        Place(root, parent->gameObject()->scene_);
    } else {
        Place(root, nullptr);
    }
    return root;
}

GameObject* World::Instantiate(const GameObject& original, const Vector3& position,
                               const Quaternion& rotation, Transform* parent) {
    GameObject* go = Instantiate(original, parent, false);
    // Position and rotation are world values even under a parent, and replace the local ones
    // copied from the original.
    go->transform()->setPosition(position);
    go->transform()->setRotation(rotation);
    return go;
}

void World::Destroy(GameObject* go, float delay) {
    if (!go || go->destroyed_) return;
    // The due time is in scaled time: a delay of 0.5 asked for at time 2.0 is served at the end of
    // the first frame whose time reaches 2.5, and does not run down while timeScale is 0.
    destroys_.push_back(PendingDestroy{Ref<Object>(go), time_.time + delay, true});
}

void World::Destroy(Component* c, float delay) {
    if (!c) return;
    if (dynamic_cast<Transform*>(c)) {
        Log::Error("Destroying the Transform component is not permitted; destroy the GameObject instead.");
        return;
    }
    destroys_.push_back(PendingDestroy{Ref<Object>(c), time_.time + delay, false});
}

void World::DestroyImmediate(GameObject* go) {
    if (go && !go->destroyed_) DestroyObjectNow(go);
}

void World::DestroyImmediate(Component* c) {
    if (c && !dynamic_cast<Transform*>(c)) DestroyComponentNow(c);
}

void World::ProcessDestroys() {
    if (destroys_.empty()) return;
    std::vector<PendingDestroy> later;
    // The list is taken out first, because an OnDestroy may call Destroy. Such requests land in
    // the emptied list and are handled at the end of the next frame.
    auto due = std::move(destroys_);
    destroys_.clear();
    for (auto& d : due) {
        Object* target = d.target.get();
        // The target may have died since the request, by DestroyImmediate, with its parent or
        // through an earlier request.
        if (!target) continue;
        if (d.due > time_.time + 1e-9) {
            later.push_back(std::move(d));
            continue;
        }
        if (d.isGameObject) {
            DestroyObjectNow(static_cast<GameObject*>(target));
        } else {
            DestroyComponentNow(static_cast<Component*>(target));
        }
    }
    destroys_.insert(destroys_.end(), std::make_move_iterator(later.begin()),
                     std::make_move_iterator(later.end()));
}

void World::DestroyComponentNow(Component* c) {
    if (c->destroying_) return;
    GameObject* go = c->gameObject_;
    if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        Delist(c);
        c->OnDisable();
    }
    // Set before OnDestroy, so that a destroy of the same component from inside it returns at
    // once.
    c->destroying_ = true;
    if (c->awoken_) c->OnDestroy();
    // Stopped after OnDestroy so that tasks or invokes it starts are cancelled too; the scheduler
    // would otherwise keep an owner pointer to freed memory.
    tasks_.StopAll(c);
    tasks_.CancelInvoke(c);
    UnregisterComponent(c);
    c->MarkDead();
    auto& comps = go->components_;
    auto it = std::find_if(comps.begin(), comps.end(), [c](const auto& p) { return p.get() == c; });
    if (it != comps.end()) {
        // Moved out first, so the component is freed only after the list has closed up and
        // NoteComponents has run.
        auto doomed = std::move(*it);
        comps.erase(it);
        go->NoteComponents();
    }
}

void World::DestroyObjectNow(GameObject* go) {
    if (go->destroyed_) return;
    // Disable the whole hierarchy first, then destroy children before their parent.
    if (go->activeInHierarchy()) go->SetActiveInHierarchy(false);
    go->TakeFlagsFromParentTag();
    // Set before the children go: it stops a repeated destroy from a hook, and tells each child
    // not to detach itself from a parent that is going too.
    go->destroyed_ = true;
    for (GameObject* child : go->children_.ToVector()) DestroyObjectNow(child);
    // Counts down to 1: with four components it visits 3, 2, 1. Slot 0, the transform, is marked
    // dead separately below. The components stay in the list and are freed with the object.
    for (size_t i = go->components_.size(); i-- > 1;) {
        Component* c = go->components_[i].get();
        c->destroying_ = true;
        if (c->awoken_) c->OnDestroy();
        tasks_.StopAll(c);
        tasks_.CancelInvoke(c);
        UnregisterComponent(c);
        c->MarkDead();
    }
    go->transform_->MarkDead();
    go->children_.Clear();  // destroyed above; none detached itself from this dying parent
    if (Transform* parent = go->transform_->parent_) {
        if (!parent->gameObject()->destroyed_) go->transform_->DetachFromParent();
    } else if (go->scene_) {
        go->scene_->RemoveRoot(go);
    }
    go->MarkDead();
    // The name bucket holds raw pointers, so the object must leave it before it is freed.
    Unname(go);
    size_t index = go->worldIndex_;
    if (index < objects_.size() && objects_[index].get() == go) {
        // Leaves a null in the slot, so loops over objects_ that are under way and the other
        // objects' indexes stay valid.
        auto doomed = std::move(objects_[index]);  // frees components and transform
        --liveObjects_;
        ++objectHoles_;
    } else {
        auto it =
            std::find_if(objects_.begin(), objects_.end(), [go](const auto& p) { return p.get() == go; });
        if (it != objects_.end()) {
            auto doomed = std::move(*it);
            --liveObjects_;
            ++objectHoles_;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Finds

GameObject* World::Find(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) return nullptr;
    size_t slash = nameOrPath.find('/');
    std::string_view first = nameOrPath.substr(0, slash);
    for (const auto& o : objects_) {
        if (!o || o->destroyed_ || !o->activeInHierarchy() || !o->scene_) continue;
        if (slash == std::string_view::npos) {
            if (o->name() == nameOrPath) return o.get();
        } else if (o->name() == first && !o->transform_->parent_) {
            Transform* t = o->transform_->Find(nameOrPath.substr(slash + 1));
            if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
        }
    }
    return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
    for (const auto& o : objects_) {
        if (o && !o->destroyed_ && o->activeInHierarchy() && o->scene_ && o->tag_ == tag) return o.get();
    }
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_) {
        if (o && !o->destroyed_ && o->activeInHierarchy() && o->scene_ && o->tag_ == tag)
            out.push_back(o.get());
    }
    return out;
}

// Even with includeInactive, objects not yet placed in a scene are skipped. Without it, the object
// must be active and the component itself enabled.
Component* World::FindObjectOfType(const ComponentType& type, bool includeInactive) const {
    for (const auto& o : objects_) {
        if (!o || o->destroyed_ || !o->scene_ || (!includeInactive && !o->activeInHierarchy())) continue;
        for (auto& c : o->components_) {
            if (!c->destroying_ && c->GetType().IsA(type) && (includeInactive || c->enabled_)) return c.get();
        }
    }
    return nullptr;
}

std::vector<Component*> World::FindObjectsOfType(const ComponentType& type, bool includeInactive) const {
    std::vector<Component*> out;
    for (const auto& o : objects_) {
        if (!o || o->destroyed_ || !o->scene_ || (!includeInactive && !o->activeInHierarchy())) continue;
        for (auto& c : o->components_) {
            if (!c->destroying_ && c->GetType().IsA(type) && (includeInactive || c->enabled_))
                out.push_back(c.get());
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Application lifecycle

void World::SetApplicationPaused(bool paused) {
    for (const auto& o : objects_) {
        if (!o || o->destroyed_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) o->components_[i]->OnApplicationPause(paused);
    }
}

void World::Quit() {
    for (const auto& o : objects_) {
        if (!o || o->destroyed_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) o->components_[i]->OnApplicationQuit();
    }
}

}  // namespace engine

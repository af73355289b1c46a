/*
 * Mostly thin forwards from a component to its object, its world and the world's task runner, each
 * guarded by what that call needs: an attached object, and for starting things a component not
 * being destroyed. The enable logic shares its flags with the activation walk in GameObject:
 * enabledCalled_ records which of OnEnable and OnDisable was delivered last, so whichever side
 * acts first, the other does not repeat the hook.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {

// The root of every type chain: its base stays null, which ends the walks in ComponentType. It is
// never freed, so types pointing to it stay valid until the process ends.
const ComponentType& Component::StaticType() {
    static const ComponentType* t = [] {
        auto* type = new ComponentType;
        type->name = "Component";
        return type;
    }();
    return *t;
}

Component::Component() = default;
Component::~Component() = default;

Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}
// Needs an attached component: the object is read without a null check, as in CompareTag and
// world().
const std::string& Component::tag() const {
    return gameObject_->tag();
}
bool Component::CompareTag(std::string_view tag) const {
    return gameObject_->CompareTag(tag);
}
World& Component::world() const {
    return gameObject_->world();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroying_ && gameObject_ && gameObject_->activeInHierarchy();
}

// On an inactive object only the flag changes; the activation walk reads it later and delivers
// OnEnable then.
void Component::setEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (!gameObject_ || !gameObject_->activeInHierarchy() || destroying_) return;
    if (value) {
        if (!enabledCalled_) {
            // Set before the hook runs, so that an OnEnable which disables its own component still
            // gets the matching OnDisable and leaves the frame lists.
            enabledCalled_ = true;
            world().Enlist(this);
            OnEnable();
        }
    } else if (enabledCalled_) {
        enabledCalled_ = false;
        world().Delist(this);
        OnDisable();
    }
}

// The default enable hooks do nothing: walks that activate or deactivate the object need not call them
// again (which spares them a fetch of the component's virtual table).
void Component::OnEnable() {
    onEnable_ = false;
}
void Component::OnDisable() {
    onDisable_ = false;
}

// The default hooks: nothing to do per frame, so the component leaves that list for good.
void Component::Update() {
    if (gameObject_) gameObject_->world().DropHook(this, World::kUpdateList);
}
void Component::LateUpdate() {
    if (gameObject_) gameObject_->world().DropHook(this, World::kLateUpdateList);
}
void Component::FixedUpdate() {
    if (gameObject_) gameObject_->world().DropHook(this, World::kFixedUpdateList);
}

Coroutine Component::StartCoroutine(Task task) {
    if (!gameObject_ || destroying_) return {};
    if (!gameObject_->activeInHierarchy()) {
        Log::Warning("Task not started: the object '" + gameObject_->name() + "' is inactive");
        return {};
    }
    // Set before the start, because the task runs at once and may deactivate the object; that walk
    // stops tasks only where this flag is set.
    startedTasks_ = true;
    return world().tasks().Start(this, std::move(task));
}

Coroutine Component::StartCoroutine(std::string_view methodName) {
    const MethodDesc* m = GetType().FindMethod(methodName);
    if (!m) {
        Log::Error("Coroutine '" + std::string(methodName) + "' couldn't be started!");
        return {};
    }
    // The adapter starts the task through StartTaskOn, which drops the handle, so the caller gets
    // an empty one even on success.
    m->call(*this, {});
    return {};
}

void Component::StopCoroutine(const Coroutine& coroutine) {
    if (gameObject_) world().tasks().Stop(coroutine);
}
void Component::StopAllCoroutines() {
    if (gameObject_) world().tasks().StopAll(this);
}

void Component::Invoke(std::string_view methodName, float delay) {
    if (gameObject_ && !destroying_) world().tasks().Invoke(this, methodName, delay);
}
void Component::InvokeRepeating(std::string_view methodName, float delay, float repeatRate) {
    if (gameObject_ && !destroying_) world().tasks().Invoke(this, methodName, delay, repeatRate);
}
void Component::CancelInvoke() {
    if (gameObject_) world().tasks().CancelInvoke(this);
}
void Component::CancelInvoke(std::string_view methodName) {
    if (gameObject_) world().tasks().CancelInvoke(this, methodName);
}
bool Component::IsInvoking(std::string_view methodName) const {
    return gameObject_ && world().tasks().IsInvoking(this, methodName);
}

void Component::SendMessage(std::string_view methodName, const MessageArg& arg) const {
    if (gameObject_) gameObject_->SendMessage(methodName, arg);
}

}  // namespace engine

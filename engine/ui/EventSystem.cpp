#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PointerEvents.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(EventSystem)

namespace {

GameObject* FindReceiver(GameObject* go, std::string_view method) {
    for (; go; go = go->parentObject()) {
        if (go->HasMethod(method)) return go;
    }
    return nullptr;
}

GameObject* FindClickTarget(GameObject* go) {
    for (; go; go = go->parentObject()) {
        if (const Button* button = go->GetComponent<Button>(); button && button->enabled()) return go;
        if (go->HasMethod("OnPointerClick")) return go;
    }
    return nullptr;
}

bool GroupsBlockRaycasts(const GameObject* go) {
    for (; go; go = go->parentObject()) {
        bool ignoreParents = false;
        for (const CanvasGroup* group : go->GetComponents<CanvasGroup>()) {
            if (!group->enabled()) continue;
            if (!group->blocksRaycasts) return false;
            ignoreParents = ignoreParents || group->ignoreParentGroups;
        }
        if (ignoreParents) break;
    }
    return true;
}

// Where an element is drawn: the root's creation order, then sibling indices down to the element.
std::vector<std::int64_t> DrawPath(const GameObject* go) {
    std::vector<std::int64_t> path;
    const Transform* t = go->transform();
    for (; t->parent(); t = t->parent()) path.push_back(static_cast<std::int64_t>(t->GetSiblingIndex()));
    path.push_back(t->GetInstanceID());
    std::reverse(path.begin(), path.end());
    return path;
}

struct Hit {
    GameObject* go;
    int sortingOrder;
    std::vector<std::int64_t> path;
};

}  // namespace

void EventSystem::Describe(TypeBuilder<EventSystem>& t) {
    t.Field("dragThreshold", &EventSystem::dragThreshold);
}

EventSystem* EventSystem::current() {
    World* world = World::Current();
    return world ? world->FindObjectOfType<EventSystem>() : nullptr;
}

void EventSystem::OnEnable() {
    if (!hook_) hook_ = world().AddHook(FramePhase::FrameStart, [this] { Process(); });
    // Whichever event system is current answers; without one nothing blocks.
    World* w = &world();
    w->Service<PhysicsWorld>().pointerEvents().blocksPointer = [w](const Vector2& position) {
        EventSystem* system = w->FindObjectOfType<EventSystem>();
        return system && system->IsPointerOverGameObject(position);
    };
}

void EventSystem::OnDisable() {
    if (hook_) world().RemoveHook(hook_);
    hook_ = 0;
    if (pressed_) Release(data_.position);
}

bool EventSystem::ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                     Vector2& localPoint) {
    const Transform* t = rect.transform();
    const Canvas* canvas = rect.GetComponentInParent<Canvas>();
    Camera* camera = nullptr;
    if (canvas && canvas->renderMode != RenderMode::ScreenSpaceOverlay) {
        camera = canvas->worldCamera.get();
        if (!camera && canvas->renderMode == RenderMode::WorldSpace) camera = Camera::main();
    }
    if (!camera) {
        const Vector3 local = t->InverseTransformPoint({screenPoint.x, screenPoint.y, t->position().z});
        localPoint = {local.x, local.y};
        return true;
    }
    const Ray ray = camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
    const Vector3 normal = t->forward();
    const float facing = Vector3::Dot(ray.direction, normal);
    if (std::fabs(facing) < 1e-6f) return false;
    const float distance = Vector3::Dot(t->position() - ray.origin, normal) / facing;
    if (distance < 0) return false;
    const Vector3 local = t->InverseTransformPoint(ray.GetPoint(distance));
    localPoint = {local.x, local.y};
    return true;
}

bool EventSystem::ScreenPointToNormalizedPointInRectangle(const RectTransform& rect,
                                                          const Vector2& screenPoint, Vector2& normalized) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, local)) return false;
    const Rect r = rect.rect();
    normalized = {r.width != 0 ? (local.x - r.x) / r.width : 0,
                  r.height != 0 ? (local.y - r.y) / r.height : 0};
    return true;
}

std::vector<GameObject*> EventSystem::RaycastAll(const Vector2& screenPosition) const {
    std::vector<Hit> hits;
    for (Graphic* graphic : world().FindObjectsOfType<Graphic>()) {
        if (!graphic->raycastTarget) continue;
        GameObject* go = graphic->gameObject();
        const RectTransform* rect = go->GetComponent<RectTransform>();
        const Canvas* canvas = go->GetComponentInParent<Canvas>();
        if (!rect || !canvas || !canvas->isActiveAndEnabled() || !GroupsBlockRaycasts(go)) continue;
        Vector2 local;
        if (!ScreenPointToLocalPointInRectangle(*rect, screenPosition, local) ||
            !rect->rect().Contains(local)) {
            continue;
        }
        // One entry per object, whatever number of graphics it carries.
        if (std::any_of(hits.begin(), hits.end(), [go](const Hit& h) { return h.go == go; })) continue;
        hits.push_back({go, canvas->sortingOrder, DrawPath(go)});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.path > b.path;
    });
    std::vector<GameObject*> out;
    out.reserve(hits.size());
    for (const Hit& h : hits) out.push_back(h.go);
    return out;
}

bool EventSystem::IsPointerOverGameObject(const Vector2& screenPosition) const {
    return !RaycastAll(screenPosition).empty();
}

EventSystem::Sample EventSystem::Read() const {
    const Input& input = Input::Current();
    // Once pressed, the pointer that began the press is followed to its end.
    return ReadPrimaryPointer(input, pressed_ ? fromTouch_ : input.TouchCount() > 0);
}

void EventSystem::Process() {
    if (current() != this) {
        if (pressed_) Release(data_.position);
        return;
    }
    const Sample s = Read();
    if (!s.present) {
        if (pressed_) Release(data_.position);  // the finger vanished without an end
        return;
    }
    if (s.began) {
        if (pressed_) Release(data_.position);
        fromTouch_ = Input::Current().TouchCount() > 0;
        Press(s);
    } else if (pressed_ && !s.ended) {
        Hold(s);
    }
    if (s.ended && pressed_) Release(s.position);
}

void EventSystem::Press(const Sample& s) {
    pressed_ = true;
    data_.pointerId = s.id;
    data_.position = data_.pressPosition = s.position;
    data_.delta = Vector2::Zero();
    data_.dragging = false;
    data_.pressTime = static_cast<float>(world().time().time);
    data_.pressWorldPosition = data_.pressWorldNormal = Vector3::Zero();
    data_.pointerPress.reset();
    data_.pointerDrag.reset();
    clickTarget_.reset();
    upReceiver_.reset();
    eligibleForClick_ = false;

    const std::vector<GameObject*> hits = RaycastAll(s.position);
    if (hits.empty()) return;
    GameObject* top = hits.front();
    GameObject* down = FindReceiver(top, "OnPointerDown");
    data_.pointerPress = down;
    upReceiver_ = down ? down : FindReceiver(top, "OnPointerUp");
    data_.pointerDrag = FindReceiver(top, "OnDrag");
    clickTarget_ = FindClickTarget(top);
    eligibleForClick_ = static_cast<bool>(clickTarget_);
    // Handlers may destroy or deactivate anything; receivers are re-read through their Refs.
    if (down) down->SendMessage("OnPointerDown", &data_);
}

void EventSystem::Hold(const Sample& s) {
    const Vector2 delta = s.position - data_.position;
    if (delta == Vector2::Zero()) return;
    data_.delta = delta;
    data_.position = s.position;
    GameObject* drag = data_.pointerDrag.get();
    if (!drag) return;
    if (!data_.dragging && (s.position - data_.pressPosition).Magnitude() >= dragThreshold) {
        data_.dragging = true;
        // The drag takes the pointer away from what was pressed, unless that is the dragged object.
        if (clickTarget_.get() != drag) eligibleForClick_ = false;
        if (GameObject* up = upReceiver_.get(); up && up != drag) {
            upReceiver_.reset();
            up->SendMessage("OnPointerUp", &data_);
        }
        if (GameObject* d = data_.pointerDrag.get()) d->SendMessage("OnBeginDrag", &data_);
    }
    if (data_.dragging) {
        if (GameObject* d = data_.pointerDrag.get()) d->SendMessage("OnDrag", &data_);
    }
}

void EventSystem::Release(const Vector2& position) {
    pressed_ = false;
    data_.delta = position - data_.position;
    data_.position = position;
    if (GameObject* up = upReceiver_.get()) up->SendMessage("OnPointerUp", &data_);
    if (GameObject* target = clickTarget_.get(); target && eligibleForClick_ && isActiveAndEnabled()) {
        const std::vector<GameObject*> hits = RaycastAll(position);
        if (!hits.empty() && FindClickTarget(hits.front()) == target) {
            if (Button* button = target->GetComponent<Button>(); button && button->enabled()) {
                button->Press();
            } else {
                target->SendMessage("OnPointerClick", &data_);
            }
        }
    }
    if (data_.dragging) {
        if (GameObject* d = data_.pointerDrag.get()) d->SendMessage("OnEndDrag", &data_);
    }
    data_.dragging = false;
    clickTarget_.reset();
    upReceiver_.reset();
    eligibleForClick_ = false;
}

}  // namespace engine

#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/PointerPipeline.h"
#include "engine/render/Camera.h"
#include "engine/render/detail/SceneOrder.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(EventSystem)

namespace {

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

// The first active and enabled one a walk of the world would find, from the per-type registry.
EventSystem* FirstIn(const World& world) {
    EventSystem* first = nullptr;
    for (EventSystem* e : world.ComponentsOf<EventSystem>()) {
        if (!e->isActiveAndEnabled() || !e->gameObject()->scene()) continue;
        if (!first || detail::FoundBefore(e, first)) first = e;
    }
    return first;
}

struct Hit {
    GameObject* go;
    int sortingOrder;
    std::vector<std::int64_t> path;
};

}  // namespace

void EventSystem::Describe(TypeBuilder<EventSystem>& /*t*/) {}

EventSystem* EventSystem::current() {
    World* world = World::Current();
    return world ? FirstIn(*world) : nullptr;
}

void EventSystem::OnEnable() {
    world().Service<PointerPipeline>().Add(*this, PointerOrder::Ui);
}

void EventSystem::OnDisable() {
    world().Service<PointerPipeline>().Remove(*this);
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
    // The order found does not matter: hits are ranked by canvas order and draw path below.
    for (Graphic* graphic : world().ComponentsOf<Graphic>()) {
        if (!graphic->raycastTarget || !graphic->isActiveAndEnabled() || !graphic->gameObject()->scene())
            continue;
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

bool EventSystem::RaycastPointer(const Vector2& screenPosition, PointerHit& hit) {
    if (FirstIn(world()) != this) return false;
    const std::vector<GameObject*> hits = RaycastAll(screenPosition);
    if (hits.empty()) return false;
    hit.target = hits.front();
    return true;
}

GameObject* EventSystem::ClickTarget(GameObject* hit) {
    return FindClickTarget(hit);
}

void EventSystem::Click(GameObject& target, PointerEventData& data) {
    if (Button* button = target.GetComponent<Button>(); button && button->enabled()) {
        button->Press();
    } else {
        target.SendMessage("OnPointerClick", &data);
    }
}

}  // namespace engine

#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <array>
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
    const Canvas* canvas = rect.GetComponentInParent<Canvas>();
    Camera* camera = nullptr;
    if (canvas && canvas->renderMode != RenderMode::ScreenSpaceOverlay) {
        camera = canvas->worldCamera.get();
        if (!camera && canvas->renderMode == RenderMode::WorldSpace) camera = Camera::main();
    }
    // Solved against the rectangle as drawn, its world corners, rather than by undoing the transform chain:
    // undoing a zero scale maps every point onto the element's origin, which lies inside its rectangle.
    // A rectangle that shows no area (a zero scale up the chain, an empty size) holds no point.
    const std::array<Vector3, 4> corners = rect.GetWorldCorners();
    const Vector3 origin = corners[0];
    const Vector3 across = corners[3] - corners[0];
    const Vector3 up = corners[1] - corners[0];
    float u = 0, v = 0;  // the point as fractions of `across` and `up`
    if (!camera) {
        // Screen pixels, seen straight along z.
        const float det = across.x * up.y - across.y * up.x;
        if (!(std::fabs(det) > 0)) return false;
        const float dx = screenPoint.x - origin.x, dy = screenPoint.y - origin.y;
        u = (dx * up.y - dy * up.x) / det;
        v = (across.x * dy - across.y * dx) / det;
    } else {
        const Vector3 cross = Vector3::Cross(across, up);
        const float area = cross.Magnitude();
        if (!(area > 0)) return false;
        const Vector3 normal = cross / area;
        const Ray ray = camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
        const float facing = Vector3::Dot(ray.direction, normal);
        if (std::fabs(facing) < 1e-6f) return false;
        const float distance = Vector3::Dot(origin - ray.origin, normal) / facing;
        if (distance < 0) return false;
        const Vector3 d = ray.GetPoint(distance) - origin;
        u = Vector3::Dot(Vector3::Cross(d, up), normal) / area;
        v = Vector3::Dot(Vector3::Cross(across, d), normal) / area;
    }
    const Rect r = rect.rect();
    localPoint = {r.x + u * r.width, r.y + v * r.height};
    return true;
}

bool EventSystem::ScreenPointToNormalizedPointInRectangle(const RectTransform& rect,
                                                          const Vector2& screenPoint, Vector2& normalized) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, local)) return false;
    // A rectangle with no width or height holds no point, so neither divides by zero here.
    const Rect r = rect.rect();
    normalized = {(local.x - r.x) / r.width, (local.y - r.y) / r.height};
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

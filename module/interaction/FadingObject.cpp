/*
 * On `Awake`, records the object's position as its lasting identity and gathers the materials that
 * the fader will change.
 */
#include "module/interaction/FadingObject.h"

#include <functional>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

ENGINE_REGISTER_COMPONENT(FadingObject)

void FadingObject::Describe(engine::TypeBuilder<FadingObject>& t) {
    t.Field("Renderers", &FadingObject::Renderers);
}

// Equal positions must give equal hashes for the map lookup to work. The shifts make the order of
// the coordinates count, so swapping x and y usually changes the result.
std::size_t FadingObject::PositionHash::operator()(const engine::Vector3& p) const {
    const std::hash<float> h;
    return h(p.x) ^ (h(p.y) << 2) ^ (h(p.z) >> 2);
}

void FadingObject::Awake() {
    Position = transform()->position();
    std::erase_if(Renderers, [](const engine::Ref<engine::Renderer>& r) { return !r; });
    // The search through the children is a fallback, used only when no live renderer was assigned.
    if (Renderers.empty()) {
        for (engine::Renderer* r : gameObject()->GetComponentsInChildren<engine::Renderer>(true))
            Renderers.emplace_back(r);
    }
    Materials.clear();
    for (const auto& r : Renderers) {
        for (engine::Material* m : r->materials()) {
            if (m) Materials.emplace_back(m);
        }
    }
    // The first material's alpha stands for all of them; without materials the default of 1
    // remains.
    if (!Materials.empty()) InitialAlpha = Materials.front()->color().a;
}

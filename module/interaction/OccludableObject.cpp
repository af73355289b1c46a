/*
 * Tints a set of renderers and restores them through property overrides. Awake gathers the
 * renderers once; MakeTransparent and MakeOpaque then switch between two states tracked by
 * `isTransparent`, so a repeated call returns at once. A new `transparentColor` therefore shows
 * only at the next switch from opaque.
 */
#include "module/interaction/OccludableObject.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Renderer.h"

ENGINE_REGISTER_COMPONENT(OccludableObject)

void OccludableObject::Describe(engine::TypeBuilder<OccludableObject>& t) {
    t.Field("transparentColor", &OccludableObject::transparentColor)
        .Field("colorPropertyName", &OccludableObject::colorPropertyName)
        .Field("isNotChild", &OccludableObject::isNotChild)
        .Method("MakeTransparent", &OccludableObject::MakeTransparent)
        .Method("MakeOpaque", &OccludableObject::MakeOpaque);
}

void OccludableObject::Awake() {
    renderers.clear();
    const std::vector<engine::Renderer*> found =
        isNotChild ? gameObject()->GetComponents<engine::Renderer>()
                   : gameObject()->GetComponentsInChildren<engine::Renderer>(true);
    for (engine::Renderer* r : found) renderers.emplace_back(r);
    if (renderers.empty()) {
        engine::Log::Error("OccludableObject on " + gameObject()->name() + " found no Renderers!");
        setEnabled(false);
    }
}

void OccludableObject::OnDisable() {
    // Without this the tint would stay on the renderers after the component is switched off.
    if (isTransparent) MakeOpaque();
}

void OccludableObject::MakeTransparent() {
    if (isTransparent || renderers.empty()) return;
    for (const auto& r : renderers) {
        if (!r) continue;
        // The renderer's current overrides are read first, so that setting the colour does not
        // drop the others.
        r->GetPropertyBlock(propBlock);
        propBlock.SetColor(colorPropertyName, transparentColor);
        r->SetPropertyBlock(propBlock);
    }
    isTransparent = true;
}

void OccludableObject::MakeOpaque() {
    if (!isTransparent || renderers.empty()) return;
    for (const auto& r : renderers) {
        // An empty block replaces the one that was set, so the material's own colour shows again.
        if (r) r->SetPropertyBlock(engine::MaterialPropertyBlock{});
    }
    isTransparent = false;
}

/*
 * Registers the drawn-element base and picks its material: an assigned one wins, otherwise the
 * non-const accessor builds a private one on demand, while the const accessor reports only what
 * already exists.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Graphic)

void Graphic::Describe(TypeBuilder<Graphic>& t) {
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

Material* Graphic::material() {
    if (Material* set = material_.get()) return set;
    // own_ outlives a later setMaterial, so clearing the assigned material brings this one back,
    // edits included.
    if (!own_)
        own_ = std::make_unique<Material>(gameObject()->name() + " (UI)", Shader::Find("Companion/Unlit"));
    return own_.get();
}

void Graphic::setMaterial(Material* value) {
    material_ = value;
}

Material* Graphic::materialForRendering() const {
    if (Material* set = material_.get()) return set;
    return own_.get();
}

}  // namespace engine

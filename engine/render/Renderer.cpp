/*
 * Manages a renderer's material slots. The shared accessors read and write the slots as they are,
 * while material() and materials() go through InstanceAt, which swaps a slot's material for a
 * private copy. Colour lookups ask the property block first and the slot second.
 */
#include "engine/render/Renderer.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Renderer)

void Renderer::Describe(TypeBuilder<Renderer>& t) {
    t.Field("sharedMaterials", &Renderer::sharedMaterials_).Field("mesh", &Renderer::mesh);
}

Material* Renderer::sharedMaterial() const {
    return sharedMaterials_.empty() ? nullptr : sharedMaterials_.front().get();
}

void Renderer::setSharedMaterial(Material* material) {
    // An empty list gains its first slot here; in a longer one the other slots keep their
    // materials.
    if (sharedMaterials_.empty()) sharedMaterials_.resize(1);
    sharedMaterials_.front() = material;
}

std::vector<Material*> Renderer::sharedMaterials() const {
    std::vector<Material*> out;
    out.reserve(sharedMaterials_.size());
    for (const auto& m : sharedMaterials_) out.push_back(m.get());
    return out;
}

void Renderer::setSharedMaterials(const std::vector<Material*>& materials) {
    sharedMaterials_.assign(materials.begin(), materials.end());
}

bool Renderer::OwnsInstance(const Material* material) const {
    for (const auto& m : instances_) {
        if (m.get() == material) return true;
    }
    return false;
}

// The index must name an existing slot. A slot already holding one of our copies returns it
// unchanged, so repeated access does not copy again or lengthen the name.
Material* Renderer::InstanceAt(size_t index) {
    Material* current = sharedMaterials_[index].get();
    if (!current || OwnsInstance(current)) return current;
    auto copy = current->Clone();
    copy->setName(current->name() + " (Instance)");
    // Taken before the move below, which leaves `copy` null.
    Material* raw = copy.get();
    // The slot is given a plain pointer, so this list is what owns the copy. It stays here even
    // after the slot gets another material.
    instances_.push_back(std::move(copy));
    sharedMaterials_[index] = raw;
    return raw;
}

Material* Renderer::material() {
    return sharedMaterials_.empty() ? nullptr : InstanceAt(0);
}

std::vector<Material*> Renderer::materials() {
    std::vector<Material*> out;
    out.reserve(sharedMaterials_.size());
    for (size_t i = 0; i < sharedMaterials_.size(); ++i) out.push_back(InstanceAt(i));
    return out;
}

Color Renderer::EffectiveColor(std::string_view name, size_t index) const {
    // An override of another type is passed over, and a matching one applies whatever the slot
    // index.
    if (const MaterialProperty* p = propertyBlock_.Find(name);
        p && (p->type == MaterialPropertyType::Color || p->type == MaterialPropertyType::Vector)) {
        return propertyBlock_.GetColor(name);
    }
    const Material* m = index < sharedMaterials_.size() ? sharedMaterials_[index].get() : nullptr;
    // A missing slot or an empty one gives a default Color.
    return m ? m->GetColor(name) : Color{};
}

}  // namespace engine

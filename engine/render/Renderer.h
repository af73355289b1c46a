#pragma once
// Draws its object with a list of materials. `sharedMaterials` are the assets (shared with every other
// renderer using them); `material()` / `materials()` give this renderer its own copies, made on first
// access, owned by the renderer and put in place of the shared ones, as the usual engine does. Property
// overrides (`SetPropertyBlock`) tint one renderer without touching any material.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"

namespace engine {

class Renderer : public Component {
    ENGINE_COMPONENT(Renderer, Component)

public:
    static void Describe(TypeBuilder<Renderer>& t);

    // The geometry drawn: sub-mesh i with material slot i (the last slot for sub-meshes past the list).
    Ref<Mesh> mesh;

    // The first material slot; null when there is none.
    Material* sharedMaterial() const;
    void setSharedMaterial(Material* material);
    std::vector<Material*> sharedMaterials() const;
    void setSharedMaterials(const std::vector<Material*>& materials);
    size_t materialCount() const { return sharedMaterials_.size(); }

    // This renderer's own copy of the first material, made on first access (null without a material).
    Material* material();
    // Puts `material` in the first slot as it is, without copying it.
    void setMaterial(Material* material) { setSharedMaterial(material); }
    // Own copies of every slot (empty slots stay null).
    std::vector<Material*> materials();

    void GetPropertyBlock(MaterialPropertyBlock& block) const { block = propertyBlock_; }
    // An empty block clears the overrides.
    void SetPropertyBlock(const MaterialPropertyBlock& block) { propertyBlock_ = block; }
    bool HasPropertyBlock() const { return !propertyBlock_.isEmpty(); }
    // The colour drawn for `name` in slot `index`: the override when set, else the material's value.
    Color EffectiveColor(std::string_view name, size_t index = 0) const;

private:
    Material* InstanceAt(size_t index);
    bool OwnsInstance(const Material* material) const;

    std::vector<Ref<Material>> sharedMaterials_;
    std::vector<std::unique_ptr<Material>> instances_;  // every copy made, alive as long as the renderer
    MaterialPropertyBlock propertyBlock_;
};

}  // namespace engine

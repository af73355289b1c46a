#pragma once
// Base of the drawn UI elements (images, texts): a tint, whether it catches pointer input, and the material
// it is drawn with.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Material;

class Graphic : public Component {
    ENGINE_COMPONENT(Graphic, Component)

public:
    static void Describe(TypeBuilder<Graphic>& t);
    Graphic();
    ~Graphic() override;

    Color color = Color::White();
    bool raycastTarget = true;

    // The material the element is drawn with: the one set, else one of its own, made on first access
    // (unlit, for this element alone), so that changing it touches no other element. An image without a
    // texture of its own draws its material's main texture.
    Material* material();
    void setMaterial(Material* value);
    // The same without making one: null while none was set or asked for.
    Material* materialForRendering() const;

private:
    Ref<Material> material_;
    std::unique_ptr<Material> own_;
};

}  // namespace engine

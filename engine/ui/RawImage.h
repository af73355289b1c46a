#pragma once
// A UI element that shows a texture as it is (camera feeds, downloaded pictures).
#include "engine/render/Texture2D.h"
#include "engine/ui/Graphic.h"

namespace engine {

class RawImage : public Graphic {
    ENGINE_COMPONENT(RawImage, Graphic)

public:
    static void Describe(TypeBuilder<RawImage>& t);

    Ref<Texture2D> texture;
};

}  // namespace engine

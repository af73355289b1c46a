#pragma once
// A UI picture: a texture shown whole (the sprite), tinted, optionally filled only in part.
#include "engine/render/Texture2D.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
    ENGINE_COMPONENT(Image, Graphic)

public:
    static void Describe(TypeBuilder<Image>& t);

    Ref<Texture2D> sprite;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float value) { fillAmount_ = Mathf::Clamp01(value); }  // 0..1

    void Awake() override { setFillAmount(fillAmount_); }

private:
    float fillAmount_ = 1;
};

}  // namespace engine

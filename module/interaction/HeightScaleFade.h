#pragma once
// The rule `ScalebyAxis` and `ScaleBasedonYAxis` share: the higher the reference object, the smaller and
// fainter their object, from (maxScale, maxAlpha) at the lower bound to (minScale, minAlpha) at the upper.
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"

struct HeightScaleFade {
    float minScale, maxScale, minAlpha, maxAlpha, referenceYMin, referenceYMax;

    float T(float referenceY) const {
        if (referenceYMax == referenceYMin) return 0;
        return engine::Mathf::Clamp01((referenceY - referenceYMin) / (referenceYMax - referenceYMin));
    }
    float Scale(float t) const { return maxScale + t * (minScale - maxScale); }
    float Alpha(float t) const { return maxAlpha + t * (minAlpha - maxAlpha); }

    void Apply(const engine::GameObject& reference, engine::Transform& self,
               engine::Material* material) const {
        const float t = T(reference.transform()->position().y);
        const float s = Scale(t);
        self.setLocalScale(engine::Vector3{s, s, s});
        if (!material) return;
        engine::Color c = material->color();
        c.a = Alpha(t);
        material->setColor(c);
    }
};

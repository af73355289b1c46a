// The height-driven scale and fade of `ScalebyAxis` and `ScaleBasedonYAxis`.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "module/interaction/ScaleBasedonYAxis.h"
#include "module/interaction/ScalebyAxis.h"

namespace {

using engine::GameObject;

// One object with a fade component of type T, and a reference object whose height drives it. The
// order of the members matters: world comes first because the objects are made in it, and self
// comes before renderer, which is added to it.
template <class T>
struct Rig {
    engine::World world;
    std::unique_ptr<engine::Material> shared = std::make_unique<engine::Material>("Mat_Shadow", nullptr);
    GameObject* reference = world.CreateGameObject("Reference");
    GameObject* self = world.CreateGameObject("Shadow");
    engine::MeshRenderer* renderer = self->AddComponent<engine::MeshRenderer>();
    T* fade = nullptr;

    Rig(float yMin, float yMax) {
        shared->SetColor("_Color", {0.2f, 0.3f, 0.4f, 1});
        renderer->setSharedMaterials({shared.get()});
        fade = self->AddComponent<T>();
        fade->referenceObject = reference;
        fade->referenceYMin = yMin;
        fade->referenceYMax = yMax;
    }
    // Moves the reference and then runs one frame, which gives the component its chance to apply
    // the new height.
    void At(float y) {
        reference->transform()->setPosition({0, y, 0});
        world.Step(1.0 / 60);
    }
};

// Builds a new rig for each row, so nothing carries over between heights, and compares the result
// with a linear blend worked out here. The alpha limits are read from the component, which lets
// the same rows serve both types.
template <class T>
void ExpectRows() {
    // Defaults: scale 0.25 → 0.01; alpha from maxAlpha to minAlpha.
    const struct {
        float yMin, yMax, y;
        // Equals (y - yMin) / (yMax - yMin) held within 0 to 1: in the range 0 to 10, a height of
        // 15 gives 1.5 and becomes 1. Reversed bounds work too: (2.5 - 10) / (0 - 10) = 0.75, so
        // the scale is 0.25 - 0.18 = 0.07.
        float t;  // expected interpolation
    } rows[] = {
        {0, 10, 0, 0},        {0, 10, 5, 0.5f}, {0, 10, 10, 1},
        {0, 10, 15, 1},       {0, 10, -3, 0},   {2, 2, 7, 0},  // equal bounds: t = 0
        {10, 0, 2.5f, 0.75f},
    };
    for (const auto& row : rows) {
        Rig<T> rig(row.yMin, row.yMax);
        rig.At(row.y);
        const float scale = 0.25f + row.t * (0.01f - 0.25f);
        const float alpha = rig.fade->maxAlpha + row.t * (rig.fade->minAlpha - rig.fade->maxAlpha);
        EXPECT_NEAR(rig.self->transform()->localScale().x, scale, 1e-6) << row.y;
        EXPECT_NEAR(rig.self->transform()->localScale().z, scale, 1e-6) << row.y;
        const engine::Color c = rig.renderer->sharedMaterial()->GetColor("_Color");
        EXPECT_NEAR(c.a, alpha, 1e-6) << row.y;
        EXPECT_FLOAT_EQ(c.r, 0.2f);
        EXPECT_EQ(rig.shared->GetColor("_Color").a, 1);  // the shared material stays as it was
    }
}

TEST(HeightScaleFade, ScaleBasedonYAxisAtFiveOfZeroToTenIsHalfWay) {
    Rig<ScaleBasedonYAxis> rig(0, 10);
    rig.At(5);
    EXPECT_NEAR(rig.self->transform()->localScale().y, 0.13f, 1e-6);
    EXPECT_NEAR(rig.renderer->sharedMaterial()->color().a, 0.6f, 1e-6);
    ExpectRows<ScaleBasedonYAxis>();
}

TEST(HeightScaleFade, ScalebyAxisFadesFromOpaqueToATenth) {
    Rig<ScalebyAxis> rig(0, 10);
    rig.At(10);
    EXPECT_NEAR(rig.renderer->sharedMaterial()->color().a, 0.1f, 1e-6);
    ExpectRows<ScalebyAxis>();
}

}  // namespace

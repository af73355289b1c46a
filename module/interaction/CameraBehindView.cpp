/*
 * Replaces the material list of every assigned renderer with one of two sets, both switches going
 * through Apply. The active set is not recorded, so repeating a switch simply assigns the same
 * list again.
 */
#include "module/interaction/CameraBehindView.h"

ENGINE_REGISTER_COMPONENT(CameraBehindView)

void CameraBehindView::Describe(engine::TypeBuilder<CameraBehindView>& t) {
    t.Field("OriginalMaterial", &CameraBehindView::OriginalMaterial)
        .Field("See_ThroughMat", &CameraBehindView::See_ThroughMat)
        .Field("Contents", &CameraBehindView::Contents)
        .Method("ChangetoSeeThrough", &CameraBehindView::ChangetoSeeThrough)
        .Method("ChangeBackMat", &CameraBehindView::ChangeBackMat);
}

void CameraBehindView::ChangetoSeeThrough() {
    Apply(See_ThroughMat);
}

void CameraBehindView::ChangeBackMat() {
    Apply(OriginalMaterial);
}

void CameraBehindView::Apply(const std::vector<engine::Ref<engine::Material>>& materials) {
    std::vector<engine::Material*> slots;
    slots.reserve(materials.size());
    // Order is kept and an empty entry becomes a null slot, so entry 1 of the list always lands in
    // slot 1 of each renderer.
    for (const auto& m : materials) slots.push_back(m.get());
    for (const auto& renderer : Contents) {
        if (engine::MeshRenderer* r = renderer.get()) r->setSharedMaterials(slots);
    }
}

/*
 * Moves a pointer over detected planes and swaps it for a companion on request. Update keeps this
 * object on the plane hit by a ray through the screen centre, ClickToPlace creates the companion
 * at the pointer's pose, and ResetPlacement destroys it. The last two also switch the buttons and
 * the reticle in opposite directions, so a change to what one shows or hides usually needs its
 * counterpart in the other.
 */
#include "module/interaction/PlacementManager.h"

#include "engine/ar/PlaneRaycaster.h"
#include "engine/content/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Text.h"
#include "module/scenes/AssetCacheManager.h"

ENGINE_REGISTER_COMPONENT(PlacementManager)

void PlacementManager::Describe(engine::TypeBuilder<PlacementManager>& t) {
    t.Field("companionTemplate", &PlacementManager::companionTemplate)
        .Field("Placementbutton", &PlacementManager::Placementbutton)
        .Field("ResetButton", &PlacementManager::ResetButton)
        .Field("CameraButton", &PlacementManager::CameraButton)
        .Field("Placementcolor_Legit", &PlacementManager::Placementcolor_Legit)
        .Field("Placementcolor_Not", &PlacementManager::Placementcolor_Not)
        .Field("PlacementButtonText", &PlacementManager::PlacementButtonText)
        .Method("ClickToPlace", &PlacementManager::ClickToPlace)
        .Method("ResetPlacement", &PlacementManager::ResetPlacement);
}

void PlacementManager::Start() {
    raycastManager = world().FindObjectOfType<engine::PlaneRaycaster>();
    // The reticle is found by position, so it has to remain the first child in the hierarchy.
    engine::Transform* pointer = transform()->GetChild(0);
    PointerObj = pointer ? pointer->gameObject() : nullptr;
}

void PlacementManager::Update() {
    if (!raycastManager) return;
    // The centre pixel, a whole one.
    const engine::Vector2 centre{float(engine::Screen::Width() / 2),    // NOLINT(bugprone-integer-division)
                                 float(engine::Screen::Height() / 2)};  // NOLINT(bugprone-integer-division)
    raycastManager->Raycast(centre, hits_, kTrackableMask);
    // With no plane under the centre the pointer keeps its last pose.
    if (hits_.empty()) return;
    transform()->setPosition(hits_.front().pose.position);
    transform()->setRotation(hits_.front().pose.rotation);
}

void PlacementManager::ClickToPlace() {
    // The template is only looked up here, not loaded, so it must be in the cache before the
    // click. On a miss the method returns before touching the buttons, which leaves the search
    // state intact for another try.
    engine::ObjectTemplate* tpl = AssetCacheManager::GetTemplate(companionTemplate.RuntimeKey());
    if (!tpl) {
        engine::Log::Warning("The companion template is not in the cache: " + companionTemplate.RuntimeKey());
        return;
    }
    // Without a reticle the companion takes this object's own pose, which Update also keeps on the
    // plane.
    const engine::Transform* at = PointerObj ? PointerObj->transform() : transform();
    engine::GameObject* companion = tpl->Instantiate(world(), gameObject()->scene());
    companion->transform()->setPosition(at->position());
    companion->transform()->setRotation(at->rotation());
    summonedCompanion = companion;

    if (Placementbutton) Placementbutton->SetActive(false);
    if (PointerObj) PointerObj->SetActive(false);
    if (ResetButton) ResetButton->SetActive(true);
    if (CameraButton) CameraButton->SetActive(true);
}

void PlacementManager::ResetPlacement() {
    // The check lets a reset run with no companion present; it then just restores the search
    // state.
    if (summonedCompanion) world().Destroy(summonedCompanion.get());
    summonedCompanion = nullptr;

    if (Placementbutton) Placementbutton->SetActive(true);
    if (PointerObj) {
        PointerObj->SetActive(true);
        // Activating the object does not turn on a renderer that was disabled by itself, so that
        // is done separately.
        if (auto* renderer = PointerObj->GetComponent<engine::MeshRenderer>()) renderer->setEnabled(true);
    }
    if (ResetButton) ResetButton->SetActive(false);
    if (CameraButton) CameraButton->SetActive(false);
}

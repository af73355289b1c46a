#pragma once
// AR placement: the pointer (this object and its first child, the reticle) follows the plane under the
// screen centre; a tap on the reticle or the placement button puts one companion there; the reset button
// takes it away again. Searching: reticle and placement button shown, reset and camera buttons hidden.
// Placed: the other way round.
#include <string>
#include <vector>

#include "engine/ar/TrackableMask.h"
#include "engine/core/Component.h"
#include "engine/core/ComponentType.h"
#include "engine/core/Math.h"

namespace engine {
class PlaneRaycaster;
class Text;
}  // namespace engine

class PlacementManager : public engine::Component {
    ENGINE_COMPONENT(PlacementManager, engine::Component)

public:
    static void Describe(engine::TypeBuilder<PlacementManager>& t);

    static constexpr int kTrackableMask = engine::TrackableMask::kPlanes;

    engine::Ref<engine::PlaneRaycaster> raycastManager;
    engine::Ref<engine::GameObject> PointerObj;
    // The companion's object template, by key in the template cache.
    engine::AssetReference companionTemplate;
    engine::Ref<engine::GameObject> summonedCompanion;
    engine::Ref<engine::GameObject> Placementbutton, ResetButton, CameraButton;
    engine::Color Placementcolor_Legit{0, 1, 0, 1}, Placementcolor_Not{1, 0, 0, 1};
    engine::Ref<engine::Text> PlacementButtonText;

    void Start() override;
    void Update() override;

    void ClickToPlace();
    void ResetPlacement();

private:
    std::vector<engine::PlaneHit> hits_;  // reused every frame
};

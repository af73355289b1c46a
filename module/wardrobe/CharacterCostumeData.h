#pragma once
// Puts the equipped costume back on the companion on "FittingRoomController".
// For now only the shared `isLoaded` flag that the costume service client sets; the wardrobe work
// completes this component (costume record, restore step, polling, costume file).
#include "engine/core/Component.h"

class CharacterCostumeData : public engine::Component {
    ENGINE_COMPONENT(CharacterCostumeData, engine::Component)

public:
    // True once an equipped-item response with success and a data list has arrived; never set back.
    static inline bool isLoaded = false;

    // Restores the saved costume on the freshly spawned companion (started by the spawner).
    engine::Task OnGameInitialized();
    // Re-applies the equipped costume when the main scene is switched back in.
    void ReturnBackAndUpdateCostume();
};

#include "module/wardrobe/CharacterCostumeData.h"

ENGINE_REGISTER_COMPONENT(CharacterCostumeData)

// Until the wardrobe lands the restore has nothing to apply; both entries are there for their callers.
engine::Task CharacterCostumeData::OnGameInitialized() {
    co_return;
}

void CharacterCostumeData::ReturnBackAndUpdateCostume() {}

#pragma once
// Fades and locks a whole UI subtree: `alpha` multiplies the drawn alpha of everything below,
// `interactable` enables its controls, `blocksRaycasts` lets it catch pointer input.
#include "engine/core/Component.h"

namespace engine {

class CanvasGroup : public Component {
    ENGINE_COMPONENT(CanvasGroup, Component)

public:
    static void Describe(TypeBuilder<CanvasGroup>& t);

    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

}  // namespace engine

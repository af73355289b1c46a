#pragma once
// Hides the on-screen hint prompts `seconds` after start.
#include <vector>

#include "engine/core/Component.h"

class HidePrompts : public engine::Component {
    ENGINE_COMPONENT(HidePrompts, engine::Component)

public:
    static void Describe(engine::TypeBuilder<HidePrompts>& t);

    std::vector<engine::Ref<engine::GameObject>> PromptsOnScreen;
    float seconds = 0;

    void Start() override;
    engine::Task HideAfterDelay();
};

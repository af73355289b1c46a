#pragma once
// Help panels that open over the scene and close again.
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Image;
}

class CloseContent : public engine::Component {
    ENGINE_COMPONENT(CloseContent, engine::Component)

public:
    std::vector<engine::Ref<engine::GameObject>> HelpPanel;
    engine::Ref<engine::Image> BG;

    static void Describe(engine::TypeBuilder<CloseContent>& t);
    void Start() override;
    void ShowContent();
    void ClosingContent();
};

#pragma once
// Opens and closes the coin-to-gem conversion panel. `PanelBoard` is the picture on its own scene object.
#include "engine/core/Component.h"

namespace engine {
class Image;
}

class ConvertionPanelController : public engine::Component {
    ENGINE_COMPONENT(ConvertionPanelController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ConvertionPanelController>& t);

    engine::Ref<engine::Image> PanelBoard;
    engine::Ref<engine::GameObject> ConversionPanel;

    void Start() override;
    void OpenPanel();
    void ClosePanel();
};

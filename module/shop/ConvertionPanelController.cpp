/*
 * Shows and hides two things together: the picture beside this component and a separate panel
 * object. Closing disables only the picture component, not its game object, so this component
 * stays active and can open the panel again.
 */
#include "module/shop/ConvertionPanelController.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

ENGINE_REGISTER_COMPONENT(ConvertionPanelController)

using Self = ConvertionPanelController;

void ConvertionPanelController::Describe(engine::TypeBuilder<ConvertionPanelController>& t) {
    t.Field("ConversionPanel", &Self::ConversionPanel)
        .Method("OpenPanel", &Self::OpenPanel)
        .Method("ClosePanel", &Self::ClosePanel);
}

void ConvertionPanelController::Start() {
    PanelBoard = GetComponent<engine::Image>();
}

void ConvertionPanelController::OpenPanel() {
    if (PanelBoard) PanelBoard->setEnabled(true);
    if (ConversionPanel) ConversionPanel->SetActive(true);
}

void ConvertionPanelController::ClosePanel() {
    if (PanelBoard) PanelBoard->setEnabled(false);
    if (ConversionPanel) ConversionPanel->SetActive(false);
}

/*
 * Switches a set of panels together with the raycast flag of this object's image, so that touches
 * are held back while the panels are shown.
 */
#include "module/ui/CloseContent.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

ENGINE_REGISTER_COMPONENT(CloseContent)

void CloseContent::Describe(engine::TypeBuilder<CloseContent>& t) {
    t.Field("HelpPanel", &CloseContent::HelpPanel)
        .Method("ShowContent", &CloseContent::ShowContent)
        .Method("ClosingContent", &CloseContent::ClosingContent);
}

void CloseContent::Start() {
    BG = GetComponent<engine::Image>();
}

void CloseContent::ShowContent() {
    if (engine::Image* bg = BG.get()) bg->raycastTarget = true;  // the scene behind gets no touches
    for (const auto& panel : HelpPanel) {
        if (engine::GameObject* go = panel.get()) go->SetActive(true);
    }
}

void CloseContent::ClosingContent() {
    // Left on, the image would go on catching touches after the panels are gone.
    if (engine::Image* bg = BG.get()) bg->raycastTarget = false;
    for (const auto& panel : HelpPanel) {
        if (engine::GameObject* go = panel.get()) go->SetActive(false);
    }
}

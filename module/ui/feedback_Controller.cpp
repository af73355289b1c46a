/*
 * Shows and hides two panels by switching their objects active or inactive, and does nothing for a
 * panel that is not assigned.
 */
#include "module/ui/feedback_Controller.h"

#include "engine/core/GameObject.h"

ENGINE_REGISTER_COMPONENT(feedback_Controller)

void feedback_Controller::Describe(engine::TypeBuilder<feedback_Controller>& t) {
    t.Field("Feedback_UI", &feedback_Controller::Feedback_UI)
        .Field("Confirm_UI", &feedback_Controller::Confirm_UI)
        .Method("OpenFeedback", &feedback_Controller::OpenFeedback)
        .Method("CloseFeedback", &feedback_Controller::CloseFeedback)
        .Method("CloseConfirmForm", &feedback_Controller::CloseConfirmForm);
}

void feedback_Controller::OpenFeedback() {
    if (engine::GameObject* panel = Feedback_UI.get()) panel->SetActive(true);
}

void feedback_Controller::CloseFeedback() {
    if (engine::GameObject* panel = Feedback_UI.get()) panel->SetActive(false);
}

// Leaves the feedback panel as it is: the two panels close independently, so closing both takes a
// call to CloseFeedback as well.
void feedback_Controller::CloseConfirmForm() {
    if (engine::GameObject* panel = Confirm_UI.get()) panel->SetActive(false);
}

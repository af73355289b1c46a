#pragma once
// Opens and closes the feedback panel and its confirmation.
#include "engine/core/Component.h"

class feedback_Controller : public engine::Component {
    ENGINE_COMPONENT(feedback_Controller, engine::Component)

public:
    engine::Ref<engine::GameObject> Feedback_UI;
    engine::Ref<engine::GameObject> Confirm_UI;

    static void Describe(engine::TypeBuilder<feedback_Controller>& t);
    void OpenFeedback();
    void CloseFeedback();
    void CloseConfirmForm();
};

#include "module/wardrobe/FiitingRoomController.h"

ENGINE_REGISTER_COMPONENT(FiitingRoomController)

namespace {
void Record(std::string_view call) {
    if (FiitingRoomController::callRecorder) FiitingRoomController::callRecorder(call);
}
}  // namespace

void FiitingRoomController::Describe(engine::TypeBuilder<FiitingRoomController>& t) {
    t.Method("ClosingUI_BEXO", &FiitingRoomController::ClosingUI_BEXO)
        .Method("OpenningUI_BEXO", &FiitingRoomController::OpenningUI_BEXO)
        .Method("ResetPage", &FiitingRoomController::ResetPage);
}

void FiitingRoomController::ClosingUI_BEXO() { Record("FiitingRoomController.ClosingUI_BEXO"); }

void FiitingRoomController::OpenningUI_BEXO() { Record("FiitingRoomController.OpenningUI_BEXO"); }

void FiitingRoomController::ResetPage() { Record("FiitingRoomController.ResetPage"); }

#pragma once
// The fitting-room view on "FittingRoomController".
// Not built yet: only the entry points the host message routing calls. Each reports itself to
// `callRecorder` so that tests can follow the routing; the panel, camera and companion tweens replace this
// when the fitting-room view is built.
#include <functional>
#include <string_view>

#include "engine/core/Component.h"

class FiitingRoomController : public engine::Component {
    ENGINE_COMPONENT(FiitingRoomController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FiitingRoomController>& t);

    // Receives "FiitingRoomController.<entry>" for each call while set (tests).
    static inline std::function<void(std::string_view)> callRecorder;

    void ClosingUI_BEXO();
    void OpenningUI_BEXO();
    void ResetPage();
};

#pragma once
// Lobby and island modes on "MainController".
// Not built yet: only the entry points the host message routing calls and the shared mode flag. Each entry
// point reports itself to `callRecorder` so that tests can follow the routing; the modes' own work (camera
// and component switches, the lobby shadow, touch tracking) replaces this when the lobby mode is built.
#include <functional>
#include <string_view>

#include "engine/core/Component.h"

class DeafultModeController : public engine::Component {
    ENGINE_COMPONENT(DeafultModeController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<DeafultModeController>& t);

    // The lobby mode is on; the module starts in the lobby.
    static inline bool _isLobby = true;

    // Receives "DeafultModeController.<entry>" for each call while set (tests).
    static inline std::function<void(std::string_view)> callRecorder;

    void SwitchToIslandMode();
    void SwitchToLobbyMode();
    void OpenCharacterShadow_Lobby();
};

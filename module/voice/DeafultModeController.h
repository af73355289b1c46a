#pragma once
// Lobby and island modes on "MainController": the lobby flag, the lobby / island switch requests (the
// camera and component switches themselves belong to the companion's RegisterToController), the lobby
// shadow, the lobby's own touch tracking, and the reactions to pokes and rubs on the companion, which the
// companion's body animation controller plays and calls back when they end.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class RegisterToController;

class DeafultModeController : public engine::Component {
    ENGINE_COMPONENT(DeafultModeController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<DeafultModeController>& t);

    // The lobby mode is on; the module starts in the lobby.
    static inline bool _isLobby = true;

    // Pokes that give the poke reaction before the angry one takes over.
    static constexpr int kPokesBeforeAnger = 5;

    // The companion's "BEXO_Holder" (its parent carries RegisterToController) and the lobby camera.
    engine::Ref<engine::GameObject> CurrentTarget;
    engine::Ref<engine::GameObject> CameraMain;

    // Lobby touch tracking.
    engine::Vector2 startTouchPosition;
    engine::Vector2 endTouchPosition;
    bool isSwiping = false;
    bool didSwipe = false;
    bool isRubbing = false;
    bool _isPoke = false;
    float touchStartTime = 0;
    float rubMovementAccumulated = 0;
    bool IsRotating = false;

    // Gesture reactions.
    float rotationSpeed = 0.5f;
    int PokeAmount = 0;
    bool _isEmoting = false;
    bool _isExcited = false;

    void Update() override;

    void SwitchToIslandMode();
    void SwitchToLobbyMode();
    void OpenCharacterShadow_Lobby();
    void CloseCharacterShadow_Lobby();

    // A poke at a screen point (pixels): a ray from the lobby camera; a hit on the tag "Player" counts.
    void HandlePoke(engine::Vector2 position);
    void CheckPokeAmount();
    void HandleRub();
    // Horizontal drags leave the companion as it is.
    void RotateObject(float rotationAmount);
    // Called back when the angry reaction, respectively the rub reaction, has ended.
    void EndEmoting();
    void ResetEmotion();

private:
    RegisterToController* Companion() const;
    bool IsTouchOverUI(const engine::Vector2& position) const;
};

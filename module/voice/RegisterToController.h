#pragma once
// On the spawned companion root "BEXO_v4(Clone)": one frame after it starts it wires the companion to the
// scene's controllers and sets up the main scene (chat controller, movement, lobby, the "main" scene event)
// or the fitting room (placement, fitting-room view, the "fitting_room" event). It also performs the camera
// and component switches between the lobby and the island.
#include <string_view>

#include "engine/core/Component.h"

namespace engine {
class CameraBrain;
}  // namespace engine

class BEXO_Addon_Controller;
class CharacterMovementController;
class CharacterOutfitController;
class ChatModeController;
class DeafultModeController;
class FiitingRoomController;
class InfoFromReact;
class PlayerTouchHandler;
class SwitchingMode_Island;

class RegisterToController : public engine::Component {
    ENGINE_COMPONENT(RegisterToController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<RegisterToController>& t);

    // Where the fitting room shows the companion.
    static constexpr engine::Vector3 kFittingRoomPosition{0, 0, 2.28f};
    static constexpr float kFittingRoomScale = 0.75f;

    engine::Ref<CharacterOutfitController> COC;
    engine::Ref<FiitingRoomController> FRC;
    engine::Ref<ChatModeController> CMC;
    engine::Ref<CharacterMovementController> CMoveC;
    engine::Ref<DeafultModeController> DMC;
    engine::Ref<engine::GameObject> ModelCamera;
    engine::Ref<engine::GameObject> MainCamera;
    engine::Ref<engine::GameObject> FreeLookCamera;
    engine::Ref<SwitchingMode_Island> SM_I;
    // Editor-set.
    engine::Ref<engine::GameObject> BG;
    engine::Ref<engine::GameObject> Holder;
    engine::Ref<engine::GameObject> ModelShadow;
    engine::Ref<engine::Transform> OriPos;
    engine::Ref<PlayerTouchHandler> PTH;
    // While set, MainCamera looks at Holder every frame.
    bool _isTransitioning = false;
    engine::Ref<InfoFromReact> IFR;
    engine::Ref<BEXO_Addon_Controller> BEXO_AC;
    engine::Ref<engine::CameraBrain> brain;

    void Start() override;
    void Update() override;

    void SwitchToIslandMode();
    void SwitchToLobbyMode();
    void ShowShadow();
    void HideShadow();
    // Turns the companion root to face MainCamera.
    void Aftermath_Wander();
    void Aftermath_Model();

    // Breadth-first: parent itself, then its descendants level by level, children in their order.
    static engine::Transform* FindDeepChild(engine::Transform* parent, std::string_view name);

private:
    engine::Task Wiring();
    void SetUpMainScene();
    void SetUpFittingRoom();
    engine::GameObject* Child(std::string_view name) const;
    void SetPlayerControllerEnabled(bool enabled);
    void SetCostumeLighting(bool island);
};

#pragma once
// Chat mode on "ControllerTower": zooms the companion's main camera in on a shrunken, tilted companion and
// back out to the lobby camera, edits the main camera's culling mask on the way, and turns animation
// commands into body animations. The companion's wiring hands over its cameras and transforms
// (AssigningSelf); until it has, enter and leave change nothing.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/data/RecordFields.h"

namespace engine {
class CameraBrain;
class FreeLookCamera;
class VirtualCamera;
}  // namespace engine

class CharacterOutfitController;
class PlayerController;
class SwitchingMode_Island;

class ChatModeController : public engine::Component {
    ENGINE_COMPONENT(ChatModeController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ChatModeController>& t);

    // The animation command: { "animation":"thinking" }.
    struct BEXO_Anim {
        std::optional<std::string> animation;
        ENGINE_FIELDS(animation)
    };

    // Chat mode is on; still on during the 0.3 s return to the lobby camera.
    static inline bool _isChat = false;

    // Camera poses and durations of the transitions.
    static constexpr float kZoomSeconds = 0.3f;
    static constexpr float kBodyTiltAfterZoomSeconds = 0.5f;
    static constexpr float kFieldOfView = 40;
    static constexpr float kChatShadowHeight = -0.025f;
    static constexpr float kLobbyShadowHeight = -0.052f;

    engine::Ref<engine::GameObject> ModalCamera;
    engine::Ref<engine::GameObject> FreeLookCamera;
    engine::Ref<engine::GameObject> MainCamera;
    engine::Ref<engine::Transform> PreviousLocation;
    engine::Ref<engine::Transform> ZoomedLocation;
    engine::Ref<engine::Transform> PreviousModalLocation;
    engine::Ref<engine::Transform> MainBEXO;
    engine::Ref<engine::Transform> BEXOBody;
    float animatedValue = kFieldOfView;
    engine::Ref<PlayerController> PC;
    // Editor-set: seconds of the camera's return move when chat ends.
    float transitionSpeed = 0.3f;
    engine::Ref<engine::FreeLookCamera> freeLookCamera_Priority;
    engine::Ref<engine::VirtualCamera> mainCamera_Priority;
    engine::Ref<engine::CameraBrain> brain;
    // Editor-set: hides what the companion holds in its hands during chat.
    engine::Ref<CharacterOutfitController> COC;
    // The island's props, registered by the island itself when it starts.
    engine::Ref<SwitchingMode_Island> SM_I;

    void Update() override;

    void EnterChatMode();
    void ExtChatMode();

    // Hands over the companion's cameras and transforms and starts the initialisation.
    void AssigningSelf(engine::GameObject* freelook, engine::GameObject* mainCam,
                       engine::GameObject* modalCam, engine::Transform* previous, engine::Transform* zoomLoc,
                       engine::Transform* mainBexo, engine::Transform* bexoRig);
    void StartInitializing();

    void GetAnimationCommand(std::string json);
    void BEXOAction(std::string actionType);

    // One layer's bit in the culling mask of MainCamera's camera.
    void AddLayer(std::string layerName);
    void RemoveLayer(std::string layerName);

    void SwitchToFreeLook();
    void SwitchToMainCamera();

private:
    engine::Task Initializing();
    bool Wired() const;
    void FinishExit();
    void ApplyFieldOfView(float value);
    void SetShadowHeight(float height);
    void SetZoomedLight(bool on);
    void SetLayer(const std::string& layerName, bool on);
};

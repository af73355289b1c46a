/*
 * Wires a freshly created companion into the running scene and later carries out its lobby and
 * island switches. Start launches Wiring, which finds the shared controllers and then takes one of
 * two paths: the fitting room setup or the main scene setup, chosen by the active scene's name.
 * The references gathered there are what SwitchToIslandMode and SwitchToLobbyMode work on; one
 * that was not found is skipped, so a switch can be partial. The two switches mirror each other
 * and should be changed together.
 */
#include "module/voice/RegisterToController.h"

#include <deque>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Camera.h"
#include "engine/rig/CameraBrain.h"
#include "engine/tween/Tweens.h"
#include "module/bridge/AnalyticMessage.h"
#include "module/bridge/EventLog.h"
#include "module/bridge/InfoFromReact.h"
#include "module/interaction/BEXO_Addon_Controller.h"
#include "module/interaction/BEXO_LightController.h"
#include "module/interaction/CameraTilt.h"
#include "module/interaction/CharacterMovementController.h"
#include "module/interaction/PlayerController.h"
#include "module/interaction/PlayerTouchHandler.h"
#include "module/scenes/SwitchingMode_Island.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterAccessoriesController.h"
#include "module/wardrobe/CharacterOutfitController.h"
#include "module/wardrobe/FiitingRoomController.h"

using engine::Ease;
using engine::Log;
using engine::Vector3;

ENGINE_REGISTER_COMPONENT(RegisterToController)

namespace {

constexpr float kHolderResetSeconds = 0.1f;
// Shorter than one frame at 60 frames per second (about 0.017 s), so the turn looks immediate.
constexpr float kFaceCameraSeconds = 0.01f;
constexpr float kModelReturnSeconds = 0.3f;

// These helpers accept unset references, which lets the mode switches run through their lists
// without a check at each step.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

void SetTiltEnabled(const engine::Ref<engine::GameObject>& camera, bool enabled) {
    if (CameraTilt* tilt = camera ? camera->GetComponent<CameraTilt>() : nullptr) tilt->setEnabled(enabled);
}

template <class T>
void SetEnabled(const engine::Ref<T>& component, bool enabled) {
    if (component) component->setEnabled(enabled);
}

}  // namespace

void RegisterToController::Describe(engine::TypeBuilder<RegisterToController>& t) {
    t.Field("BG", &RegisterToController::BG)
        .Field("Holder", &RegisterToController::Holder)
        .Field("ModelShadow", &RegisterToController::ModelShadow)
        .Field("OriPos", &RegisterToController::OriPos)
        .Field("PTH", &RegisterToController::PTH)
        .Method("SwitchToIslandMode", &RegisterToController::SwitchToIslandMode)
        .Method("SwitchToLobbyMode", &RegisterToController::SwitchToLobbyMode)
        .Method("ShowShadow", &RegisterToController::ShowShadow)
        .Method("HideShadow", &RegisterToController::HideShadow)
        .Method("Aftermath_Wander", &RegisterToController::Aftermath_Wander)
        .Method("Aftermath_Model", &RegisterToController::Aftermath_Model);
}

// Searches breadth-first, starting with the parent itself, so among several nodes of the same name
// the one nearest to the root wins. A null parent or an unknown name gives null.
engine::Transform* RegisterToController::FindDeepChild(engine::Transform* parent, std::string_view name) {
    if (!parent) return nullptr;
    std::deque<engine::Transform*> queue{parent};
    while (!queue.empty()) {
        engine::Transform* current = queue.front();
        queue.pop_front();
        if (current->gameObject()->name() == name) return current;
        for (engine::Transform* child : current->children()) queue.push_back(child);
    }
    return nullptr;
}

engine::GameObject* RegisterToController::Child(std::string_view name) const {
    engine::Transform* child = transform()->Find(name);
    return child ? child->gameObject() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Wiring

void RegisterToController::Start() {
    StartCoroutine(Wiring());
}

engine::Task RegisterToController::Wiring() {
    // The scene's controllers finish their own start first.
    co_await engine::NextFrame{};

    // Both objects are required: without them the companion stays unwired, and neither setup nor
    // its analytics message runs.
    engine::GameObject* fittingRoom = world().Find("FittingRoomController");
    engine::GameObject* mainController = world().Find("MainController");
    if (!fittingRoom || !mainController) {
        Log::Error("Core GameObjects missing");
        co_return;
    }

    BEXO_AC = world().FindObjectOfType<BEXO_Addon_Controller>();
    if (BEXO_AC) {
        // The target is assigned before the spawning call, which is made on behalf of this
        // companion.
        BEXO_AC->Target_BEXO = gameObject();
        BEXO_AC->SpawningAddons();
    }

    // These references have to be filled before either setup below, since both hand them on or
    // write into them.
    COC = fittingRoom->GetComponent<CharacterOutfitController>();
    FRC = fittingRoom->GetComponent<FiitingRoomController>();
    CMoveC = mainController->GetComponent<CharacterMovementController>();
    DMC = mainController->GetComponent<DeafultModeController>();
    engine::Camera* mainCamera = engine::Camera::main();
    brain = mainCamera ? mainCamera->GetComponent<engine::CameraBrain>() : nullptr;

    if (COC) COC->AssigningBody(transform());

    engine::Scene* active = world().sceneManager().GetActiveScene();
    // The fitting room is the special case; any other scene, and also a missing active scene, gets
    // the main setup.
    if (!active || active->name() != "FittingRoom_Scene") {
        SetUpMainScene();
    } else {
        SetUpFittingRoom();
    }
    co_await engine::WaitForSeconds{0.1f};
}

void RegisterToController::SetUpMainScene() {
    engine::GameObject* tower = world().Find("ControllerTower");
    CMC = tower ? tower->GetComponent<ChatModeController>() : nullptr;
    engine::GameObject* island = world().Find("island3");
    SM_I = island ? island->GetComponent<SwitchingMode_Island>() : nullptr;

    ModelCamera = Child("ModelCamera");
    FreeLookCamera = Child("FreeLookCamera");
    MainCamera = Child("MainCamera");
    // The chat controller is a precondition for the rest. Without it the method stops here, so the
    // movement and lobby controllers receive no companion and the scene_loaded event is not sent.
    // The three cameras are already assigned by then.
    if (!CMC) {
        Log::Warning("ChatModeController not found.");
        return;
    }

    engine::Transform* root = transform();
    // The chat zoom works between named nodes that may sit at any depth of the companion, hence
    // the deep search; a name that is not found is passed on as null.
    CMC->AssigningSelf(FreeLookCamera.get(), MainCamera.get(), ModelCamera.get(),
                       FindDeepChild(root, "Previous"), FindDeepChild(root, "ZoomLocation"), root,
                       FindDeepChild(root, "Bexo_Rig"));
    // In the main scene the target is the whole companion, whereas the fitting room setup passes
    // the BEXO_Holder child.
    if (FRC) FRC->BEXOTarget = gameObject();

    engine::GameObject* holder = Child("BEXO_Holder");
    if (CharacterMovementController* movement = CMoveC.get()) {
        movement->Character = GetComponent<engine::CharacterController>();
        movement->thisBEXO = root;
        movement->thisCurrentAnimState = holder ? holder->GetComponent<engine::Animator>() : nullptr;
        movement->cameraTransform = MainCamera ? MainCamera->transform() : nullptr;
        // Comes last, after the fields above have been filled, so that the controller registers
        // with the complete set.
        movement->Registered();
    }
    if (DMC) {
        // The lobby controller finds its way back to this component through the holder's parent,
        // so it must be given the holder and not the companion itself.
        DMC->CurrentTarget = holder;
        DMC->CameraMain = ModelCamera;
    }
    EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "scene_loaded", "main");
}

void RegisterToController::SetUpFittingRoom() {
    AnalyticMessage::JsonAnalyticsUtilityHelper::CreateMsgAndSend("navigation", "scene_loaded",
                                                                  "fitting_room");
    SetActive(BG, false);
    // Pokes and rubs belong to the lobby; the fitting room's taps are the panel's.
    SetEnabled(PTH, false);

    engine::Transform* root = transform();
    // The fitting room shows the companion at a fixed place, size and angle, overriding whatever
    // pose it was created with.
    root->setPosition(kFittingRoomPosition);
    root->setLocalScale({kFittingRoomScale, kFittingRoomScale, kFittingRoomScale});
    // Not a unit quaternion: the engine normalises it, a turn of about 179.4 degrees about the vertical.
    root->setRotation(engine::Quaternion{0, 180, 0, 1});

    if (FRC) {
        FRC->BEXOTarget = Child("BEXO_Holder");
        FRC->BG = Child("Background_FittingRoom");
        // The companion comes from the template cache, so the scene cannot point at its attachment points.
        if (auto* accessories = FRC->GetComponent<CharacterAccessoriesController>()) {
            accessories->AssigningBody(root);
        }
    }
    engine::GameObject* gameManager = world().Find("GameManager");
    IFR = gameManager ? gameManager->GetComponent<InfoFromReact>() : nullptr;
    if (IFR) {
        // Hands on the controller found during wiring; it may be null if the FittingRoomController
        // object lacks the component.
        IFR->FRC = FRC;
    } else {
        Log::Warning("InfoFromReact/GameManager not found.");
    }
}

// ---------------------------------------------------------------------------------------------------------
// Lobby and island

void RegisterToController::SwitchToIslandMode() {
    // Called by DeafultModeController, which keeps _isLobby. A direct call would switch the scene
    // and leave that flag behind, so later requests could be refused as repeats.
    SetActive(ModelCamera, false);
    SetTiltEnabled(ModelCamera, false);
    SetActive(MainCamera, true);
    SetActive(FreeLookCamera, true);

    if (SM_I) SM_I->ChangingToWander_Island();
    SetEnabled(PTH, false);

    if (Holder) {
        // The tween can outlive the companion. The callback therefore holds a reference that is
        // tested before use, where a plain this pointer might dangle.
        engine::Ref<RegisterToController> self(this);
        // The holder's own rotation is brought back to zero first; only then does Aftermath_Wander
        // turn the whole companion, so that no leftover angle is added to the new heading.
        engine::tween::RotateLocal(*Holder->transform(), {0, 0, 0}, kHolderResetSeconds).OnComplete([self] {
            if (self) self->Aftermath_Wander();
        });
    }

    SetEnabled(CMoveC, true);
    // Joystick movement and the lobby's touch handling exclude each other: one is enabled where
    // the other is disabled, here and in the lobby switch.
    SetEnabled(DMC, false);
    if (CMoveC) CMoveC->EnableJoystickInput();
    SetPlayerControllerEnabled(true);
    SetCostumeLighting(true);
}

void RegisterToController::SwitchToLobbyMode() {
    SetActive(ModelCamera, true);
    SetTiltEnabled(ModelCamera, true);
    SetActive(MainCamera, false);
    SetActive(FreeLookCamera, false);
    // Places the free-look camera where the lobby camera stands; both objects are needed,
    // otherwise its position is left alone.
    if (FreeLookCamera && ModelCamera)
        FreeLookCamera->transform()->setPosition(ModelCamera->transform()->position());

    if (SM_I) SM_I->SwitchToModel_Island();

    SetEnabled(PTH, true);
    SetEnabled(CMoveC, false);
    SetEnabled(DMC, true);
    if (CMoveC) CMoveC->DisableJoystickInput();
    SetPlayerControllerEnabled(false);
    SetCostumeLighting(false);
}

void RegisterToController::SetPlayerControllerEnabled(bool enabled) {
    // Looked up on each call instead of being stored; a companion without a PlayerController is
    // left as it is.
    if (PlayerController* player = GetComponent<PlayerController>()) player->setEnabled(enabled);
}

void RegisterToController::SetCostumeLighting(bool island) {
    // The lights are found by object name, including the suffix for instantiated copies. If the
    // companion is created under another name, the method returns without touching the lighting.
    engine::GameObject* companion = world().Find("BEXO_v4(Clone)");
    BEXO_LightController* lights = companion ? companion->GetComponent<BEXO_LightController>() : nullptr;
    if (!lights) return;
    if (island) {
        lights->ChangeCondition_Island(BEXO_LightController::CostumeName);
    } else {
        lights->ChangeCondition_Main(BEXO_LightController::CostumeName);
    }
}

void RegisterToController::ShowShadow() {
    SetActive(ModelShadow, true);
}

void RegisterToController::HideShadow() {
    SetActive(ModelShadow, false);
}

void RegisterToController::Aftermath_Wander() {
    if (!MainCamera) return;
    // Only the horizontal part of the direction is used for the heading: an offset of (3, 1.5, 4)
    // becomes (3, 0, 4). With the height left in, a camera above the companion would enter into
    // the look rotation; this way it turns about the vertical alone.
    const Vector3 d = MainCamera->transform()->position() - transform()->position();
    const float heading = engine::Quaternion::LookRotation({d.x, 0, d.z}).EulerAngles().y;
    engine::tween::RotateY(*transform(), heading, kFaceCameraSeconds).SetEase(Ease::OutSine);
}

void RegisterToController::Aftermath_Model() {
    SetEnabled(CMoveC, false);
    SetEnabled(DMC, true);
    // Cleared before the tweens start. While it is set, Update points the camera at the holder in
    // each frame and would overwrite the rotation tween below.
    _isTransitioning = false;
    if (MainCamera && OriPos) {
        engine::Transform& camera = *MainCamera->transform();
        // Position and rotation take the same 0.3 s, as does the fade of the background, so camera
        // and backdrop arrive together.
        engine::tween::Move(camera, OriPos->position(), kModelReturnSeconds);
        engine::tween::RotateQuaternion(camera, OriPos->rotation(), kModelReturnSeconds);
    }
    if (BG) SwitchingMode_Island::FadeSurfaces(*BG, 1.0f, kModelReturnSeconds);
}

void RegisterToController::Update() {
    // During a transition the camera is aimed anew each frame, because either the camera or the
    // holder may have moved since the last one.
    if (_isTransitioning && MainCamera && Holder) MainCamera->transform()->LookAt(*Holder->transform());
}

/*
 * Moves the companion between the lobby and a zoomed-in chat view, and plays the animations that
 * JSON commands name. AssigningSelf stores the cameras and transforms, then starts a coroutine
 * that looks up the components needed later. EnterChatMode and ExtChatMode run tweens on the main
 * camera and the body; the exit completes in FinishExit, when its field-of-view tween ends.
 * _isChat, its copy on the player controller and the static _isLobby decide which transition is
 * accepted. Commands, whether from outside or from the test keys, end in BEXOAction.
 */
#include "module/voice/ChatModeController.h"

#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Record.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/rig/CameraBrain.h"
#include "engine/rig/FreeLookCamera.h"
#include "engine/rig/VirtualCamera.h"
#include "engine/tween/Tweens.h"
#include "module/expression/testAnimController.h"
#include "module/interaction/CameraTilt.h"
#include "module/interaction/FollowPosition.h"
#include "module/interaction/PlayerController.h"
#include "module/voice/DeafultModeController.h"
#include "module/wardrobe/CharacterOutfitController.h"

using engine::Ease;
using engine::Log;
using engine::Vector3;

ENGINE_REGISTER_COMPONENT(ChatModeController)

namespace {

// Commands are one short object; anything longer is refused before it is built.
constexpr std::size_t kMaxCommandBytes = 4 * 1024;

struct TestKey {
    engine::KeyCode key;
    const char* command;
};
// Each key sends the same JSON text an outside caller would, so the keys exercise the parsing as
// well as the animation.
constexpr TestKey kTestKeys[] = {
    {engine::KeyCode::F4, R"({ "animation":"thinking" })"},
    {engine::KeyCode::F5, R"({ "animation":"drawing" })"},
    {engine::KeyCode::F6, R"({ "animation":"searching" })"},
    {engine::KeyCode::F7, R"({ "animation":"talking" })"},
    {engine::KeyCode::F8, R"({ "animation":"calling" })"},
    {engine::KeyCode::F9, R"({ "animation":"idle" })"},
};

void SetTiltEnabled(engine::GameObject* camera, bool enabled) {
    if (!camera) return;
    if (CameraTilt* tilt = camera->GetComponent<CameraTilt>()) tilt->setEnabled(enabled);
}

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

}  // namespace

void ChatModeController::Describe(engine::TypeBuilder<ChatModeController>& t) {
    t.Field("transitionSpeed", &ChatModeController::transitionSpeed)
        .Field("COC", &ChatModeController::COC)
        .Method("EnterChatMode", &ChatModeController::EnterChatMode)
        .Method("ExtChatMode", &ChatModeController::ExtChatMode)
        .Method("StartInitializing", &ChatModeController::StartInitializing)
        .Method("GetAnimationCommand", &ChatModeController::GetAnimationCommand)
        .Method("BEXOAction", &ChatModeController::BEXOAction)
        .Method("AddLayer", &ChatModeController::AddLayer)
        .Method("RemoveLayer", &ChatModeController::RemoveLayer)
        .Method("SwitchToFreeLook", &ChatModeController::SwitchToFreeLook)
        .Method("SwitchToMainCamera", &ChatModeController::SwitchToMainCamera);
}

// ---------------------------------------------------------------------------------------------------------
// Initialisation

void ChatModeController::AssigningSelf(engine::GameObject* freelook, engine::GameObject* mainCam,
                                       engine::GameObject* modalCam, engine::Transform* previous,
                                       engine::Transform* zoomLoc, engine::Transform* mainBexo,
                                       engine::Transform* bexoRig) {
    Log::Info("assigning self");
    FreeLookCamera = freelook;
    MainCamera = mainCam;
    ModalCamera = modalCam;
    PreviousLocation = previous;
    ZoomedLocation = zoomLoc;
    MainBEXO = mainBexo;
    BEXOBody = bexoRig;
    // Must come last: the coroutine reads the references stored above.
    StartInitializing();
}

void ChatModeController::StartInitializing() {
    StartCoroutine(Initializing());
}

engine::Task ChatModeController::Initializing() {
    co_await engine::NextFrame{};

    engine::GameObject* companion = world().Find("BEXO_v4(Clone)");
    PC = companion ? companion->GetComponent<PlayerController>() : nullptr;
    if (PC) {
        // The holder found under the player controller replaces the rig passed to AssigningSelf;
        // if either is missing, the passed one stays in use.
        if (engine::Transform* holder = PC->transform()->Find("BEXO_Holder")) BEXOBody = holder;
    }

    freeLookCamera_Priority =
        FreeLookCamera ? FreeLookCamera->GetComponent<engine::FreeLookCamera>() : nullptr;
    mainCamera_Priority = MainCamera ? MainCamera->GetComponent<engine::VirtualCamera>() : nullptr;
    engine::Camera* mainCamera = engine::Camera::main();
    brain = mainCamera ? mainCamera->GetComponent<engine::CameraBrain>() : nullptr;
    if (!brain) Log::Error("CameraBrain is missing on the main camera.");

    // The higher priority goes to the free-look camera, so it is preferred over the main one while
    // both are active.
    if (mainCamera_Priority) mainCamera_Priority->Priority = 0;
    if (freeLookCamera_Priority) freeLookCamera_Priority->Priority = 1;

    if (ModalCamera) {
        PreviousModalLocation = ModalCamera->transform();
    } else {
        Log::Error("Missing Modal Camera");
    }
}

// ---------------------------------------------------------------------------------------------------------
// Entering and leaving chat

void ChatModeController::EnterChatMode() {
    // Entry is accepted only from the lobby. During an exit _isChat stays true until FinishExit,
    // so chat cannot be entered again halfway through.
    if (_isChat || !DeafultModeController::_isLobby) return;
    if (!Wired()) return;

    SetTiltEnabled(ModalCamera.get(), false);
    SetActive(ModalCamera, false);
    SetActive(FreeLookCamera, false);
    SetActive(MainCamera, true);

    engine::Transform& camera = *MainCamera->transform();
    // The main camera first takes over the modal camera's pose, so the zoom starts from the view
    // the user just had. Setting the pose after the tweens were created could make it jump.
    camera.setPosition(ModalCamera->transform()->position());
    camera.setRotation(ModalCamera->transform()->rotation());
    engine::tween::MoveLocal(camera, {0, -0.45f, 2}, kZoomSeconds);
    // The callback holds its own copy of the body reference and checks it, since the body may be
    // gone when the zoom ends.
    engine::tween::RotateLocal(camera, {-1.75f, 180, 0}, kZoomSeconds).OnComplete([tilted = BEXOBody] {
        if (tilted)
            engine::tween::RotateLocal(*tilted, {18, 0, 0}, kBodyTiltAfterZoomSeconds).SetEase(Ease::OutSine);
    });
    // Both ends are the same value, so this tween holds the lens at kFieldOfView throughout the
    // zoom instead of changing it.
    engine::tween::Value(kFieldOfView, kFieldOfView, kZoomSeconds, [this](float v) { ApplyFieldOfView(v); })
        .SetEase(Ease::InOutQuad)
        .SetTarget(*this);

    if (engine::Transform* body = BEXOBody.get()) {
        engine::tween::RotateLocal(*body, {18, 0, 0}, kZoomSeconds).SetEase(Ease::OutSine);
        engine::tween::Scale(*body, {0.5f, 0.5f, 0.5f}, kZoomSeconds);
    }
    SetZoomedLight(true);
    SetShadowHeight(kChatShadowHeight);

    // Set at once, not when the zoom ends, so ExtChatMode is already accepted while the camera is
    // still moving in.
    _isChat = true;
    if (PC) PC->_isChat = true;

    if (testAnimController* anim = BEXOBody ? BEXOBody->GetComponent<testAnimController>() : nullptr)
        anim->StartJumping();
    if (COC) COC->HideHandObject();
    DeafultModeController::_isLobby = false;

    // Changes what the main camera draws: "Background" becomes visible while "Obstacles" and
    // "Ground" disappear. FinishExit undoes all three, so the two lists must be kept in step.
    AddLayer("Background");
    RemoveLayer("Obstacles");
    RemoveLayer("Ground");
}

void ChatModeController::ExtChatMode() {
    if (!_isChat || !Wired()) return;

    engine::Transform& camera = *MainCamera->transform();
    const engine::Transform& modal = *ModalCamera->transform();
    // World-space tweens, unlike the local ones on entry, because the target is the modal camera's
    // world pose.
    engine::tween::Move(camera, modal.position(), transitionSpeed).SetEase(Ease::InOutQuad);
    engine::tween::Rotate(camera, modal.eulerAngles(), transitionSpeed).SetEase(Ease::InOutQuad);
    // The flags follow this tween, not the camera's return move: the exit ends after 0.3 s whatever
    // transitionSpeed is.
    engine::tween::Value(kFieldOfView, kFieldOfView, kZoomSeconds, [this](float v) { ApplyFieldOfView(v); })
        .SetEase(Ease::InOutQuad)
        .SetTarget(*this)
        .OnComplete([this] { FinishExit(); });

    if (engine::Transform* body = BEXOBody.get()) {
        engine::tween::RotateLocal(*body, {0, 0, 0}, kZoomSeconds).SetEase(Ease::OutSine);
        engine::tween::Scale(*body, {1, 1, 1}, kZoomSeconds);
    }
    SetZoomedLight(false);
    if (COC) COC->SHowHandObject();
    SetShadowHeight(kLobbyShadowHeight);
    // Ends whatever animation a command or the entry jump left running, so the companion returns
    // to the lobby idle.
    BEXOAction("idle");
}

// The transitions move the companion's cameras; before the companion has handed them over a request
// changes nothing, flags included.
bool ChatModeController::Wired() const {
    // Only these two are required, because the transitions dereference them directly. The
    // free-look camera, body, light, player controller and COC are checked where they are used and
    // may be missing.
    if (ModalCamera && MainCamera) return true;
    Log::Warning("Chat mode has no cameras yet: the companion is not wired.");
    return false;
}

void ChatModeController::FinishExit() {
    // The modal camera takes over again only now, so the return move stays visible on the main
    // camera until this point.
    SetActive(FreeLookCamera, false);
    SetActive(MainCamera, false);
    SetActive(ModalCamera, true);
    SetTiltEnabled(ModalCamera.get(), true);

    RemoveLayer("Background");
    AddLayer("Obstacles");
    AddLayer("Ground");

    // Cleared after the cameras and layers are back, so a new entry always starts from the
    // restored lobby state.
    _isChat = false;
    if (PC) PC->_isChat = false;
    DeafultModeController::_isLobby = true;
}

void ChatModeController::ApplyFieldOfView(float value) {
    animatedValue = value;
    // Looked up on every tween step, so a main camera that disappears during the tween is simply
    // skipped.
    if (engine::VirtualCamera* lens =
            MainCamera ? MainCamera->GetComponent<engine::VirtualCamera>() : nullptr)
        lens->m_Lens.FieldOfView = value;
}

void ChatModeController::SetShadowHeight(float height) {
    // The path must match the child names in the model exactly, spelling included; if it does not,
    // the shadow keeps its height without a message.
    engine::Transform* shadow = BEXOBody ? BEXOBody->Find("Walk.001/sahdow") : nullptr;
    if (FollowPosition* follower = shadow ? shadow->GetComponent<FollowPosition>() : nullptr)
        follower->TargetY = height;
}

void ChatModeController::SetZoomedLight(bool on) {
    if (engine::Transform* light = MainBEXO ? MainBEXO->Find("ZoomedLight") : nullptr)
        light->gameObject()->SetActive(on);
}

// ---------------------------------------------------------------------------------------------------------
// Animation commands

void ChatModeController::GetAnimationCommand(std::string json) {
    engine::data::JsonLimits limits;
    // The limit has to be set before parsing, so that oversized text is refused by the parser
    // itself.
    limits.maxBytes = kMaxCommandBytes;
    engine::data::JsonParseResult parsed = engine::data::ParseJson(json, limits);
    if (!parsed.ok()) {
        Log::Error(parsed.error);
        return;
    }
    BEXO_Anim command;
    // Valid JSON that is not an object, such as [1], leaves the command as constructed and is then
    // handled by the check for missing data. {"animation":"talking"} passes it and reaches
    // StartTalking.
    if (parsed.value->is_object()) engine::data::FromJsonValue(*parsed.value, command);
    if (!command.animation || command.animation->empty()) {
        Log::Info("Data is missing.");
        return;
    }
    BEXOAction(*command.animation);
}

void ChatModeController::BEXOAction(std::string actionType) {
    testAnimController* anim = BEXOBody ? BEXOBody->GetComponent<testAnimController>() : nullptr;
    if (!anim) return;
    // Names are compared exactly, so "Thinking" or an unknown name matches no branch and the
    // current animation goes on.
    if (actionType == "thinking") {
        anim->StartThinking();
    } else if (actionType == "drawing") {
        anim->StartDrawing();
    } else if (actionType == "idle") {
        anim->BackToIdle();
    } else if (actionType == "searching") {
        anim->StartSearching();
    } else if (actionType == "talking") {
        anim->StartTalking();
    } else if (actionType == "calling") {
        anim->StartPhone();
    }
}

void ChatModeController::Update() {
    const engine::Input& input = engine::Input::Current();
    for (const TestKey& k : kTestKeys) {
        // Reacts to the release of a key, so holding it down does not repeat the command.
        if (!input.GetKeyUp(k.key)) continue;
        Log::Info(k.command);
        GetAnimationCommand(k.command);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Culling mask and camera priorities

void ChatModeController::AddLayer(std::string layerName) {
    SetLayer(layerName, true);
}

void ChatModeController::RemoveLayer(std::string layerName) {
    SetLayer(layerName, false);
}

void ChatModeController::SetLayer(const std::string& layerName, bool on) {
    const int layer = engine::Layers::NameToLayer(layerName);
    // A negative index must not reach the shift below, where it would be undefined behaviour.
    if (layer < 0) {
        Log::Warning("Layer not found: " + layerName);
        return;
    }
    engine::Camera* camera = MainCamera ? MainCamera->GetComponent<engine::Camera>() : nullptr;
    if (!camera) return;
    // Each layer is one bit of the mask. For layer 3 the bit is 8: adding it turns mask 5 into 13,
    // removing it turns 13 back into 5, and the other layers stay untouched.
    const std::uint32_t bit = 1u << layer;
    camera->setCullingMask(on ? camera->cullingMask() | bit : camera->cullingMask() & ~bit);
}

void ChatModeController::SwitchToFreeLook() {
    // Restores the same priorities that Initializing sets, then has the call below set the blend.
    if (mainCamera_Priority) mainCamera_Priority->Priority = 0;
    if (freeLookCamera_Priority) freeLookCamera_Priority->Priority = 1;
    SwitchToMainCamera();
}

void ChatModeController::SwitchToMainCamera() {
    // Sets just the default blend between cameras, ease-in-out with a time of 1.0; priorities are
    // not changed here.
    if (brain) brain->m_DefaultBlend = {engine::BlendDefinition::Style::EaseInOut, 1.0f};
}

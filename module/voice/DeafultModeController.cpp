/*
 * Guards the switches between lobby and island and turns touches on the companion into reactions.
 * A switch request goes through Companion(), which climbs from CurrentTarget to the
 * RegisterToController that does the work, while the static _isLobby filters out repeated
 * requests. Update follows the first touch on its own; HandlePoke and HandleRub do not read its
 * tracking fields. Reactions are latched: _isEmoting and _isExcited stay set until EndEmoting and
 * ResetEmotion clear them. CurrentTarget and CameraMain are filled in by RegisterToController when
 * it sets up the main scene.
 */
#include "module/voice/DeafultModeController.h"

#include <cstdio>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "module/expression/testAnimController.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/RegisterToController.h"

using engine::Log;
using engine::Vector2;
using engine::Vector3;

ENGINE_REGISTER_COMPONENT(DeafultModeController)

namespace {

// Vectors in log lines: "(x, y)" with two decimals.
std::string Format(const Vector2& v) {
    char buf[64];
    // snprintf stops at the buffer size, so extreme coordinates shorten the log text instead of
    // writing past the end.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", v.x, v.y);
    return buf;
}
std::string Format(const Vector3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

}  // namespace

void DeafultModeController::Describe(engine::TypeBuilder<DeafultModeController>& t) {
    t.Field("CurrentTarget", &DeafultModeController::CurrentTarget)
        .Field("CameraMain", &DeafultModeController::CameraMain)
        .Field("rotationSpeed", &DeafultModeController::rotationSpeed)
        .Method("SwitchToIslandMode", &DeafultModeController::SwitchToIslandMode)
        .Method("SwitchToLobbyMode", &DeafultModeController::SwitchToLobbyMode)
        .Method("OpenCharacterShadow_Lobby", &DeafultModeController::OpenCharacterShadow_Lobby)
        .Method("CloseCharacterShadow_Lobby", &DeafultModeController::CloseCharacterShadow_Lobby)
        .Method("CheckPokeAmount", &DeafultModeController::CheckPokeAmount)
        .Method("HandleRub", &DeafultModeController::HandleRub)
        .Method("RotateObject", &DeafultModeController::RotateObject)
        .Method("EndEmoting", &DeafultModeController::EndEmoting)
        .Method("ResetEmotion", &DeafultModeController::ResetEmotion);
}

// The switches belong to the companion; before it has been wired a request changes nothing, flag included.
RegisterToController* DeafultModeController::Companion() const {
    engine::GameObject* holder = CurrentTarget.get();
    // CurrentTarget is the holder inside the companion, and the controller sits on its parent. An
    // unset target, a holder without a parent and a parent without the component all end in the
    // same warning and a null result, which callers must check.
    engine::Transform* root = holder ? holder->transform()->parent() : nullptr;
    RegisterToController* companion = root ? root->GetComponent<RegisterToController>() : nullptr;
    if (!companion) Log::Warning("No companion wired to the lobby controller.");
    return companion;
}

// ---------------------------------------------------------------------------------------------------------
// Modes

void DeafultModeController::SwitchToIslandMode() {
    if (!_isLobby) return;
    RegisterToController* companion = Companion();
    if (!companion) return;
    companion->SwitchToIslandMode();
    // The flag changes after the companion has switched. Had it been set before the null check, a
    // request made too early would block the later, valid one.
    _isLobby = false;
}

void DeafultModeController::SwitchToLobbyMode() {
    if (_isLobby) return;
    RegisterToController* companion = Companion();
    if (!companion) return;
    companion->SwitchToLobbyMode();
    _isLobby = true;
}

void DeafultModeController::OpenCharacterShadow_Lobby() {
    if (RegisterToController* companion = Companion()) companion->ShowShadow();
}

void DeafultModeController::CloseCharacterShadow_Lobby() {
    if (RegisterToController* companion = Companion()) companion->HideShadow();
}

// ---------------------------------------------------------------------------------------------------------
// Lobby touch tracking

bool DeafultModeController::IsTouchOverUI(const Vector2& position) const {
    engine::EventSystem* events = engine::EventSystem::current();
    if (!events) {
        Log::Warning("No EventSystem found in the scene.");
        // Without an event system no UI can be hit, so the touch counts as one on the scene.
        return false;
    }
    const int uiLayer = engine::Layers::NameToLayer("UI");
    // The whole hit list is searched, not just the first entry, so a UI element counts even when
    // something else is listed before it.
    for (engine::GameObject* hit : events->RaycastAll(position)) {
        if (hit->layer() == uiLayer) return true;
    }
    return false;
}

void DeafultModeController::Update() {
    // Chat mode and the angry reaction suspend the tracking. _isChat is static, so no reference to
    // the chat controller is needed here.
    if (ChatModeController::_isChat || _isEmoting) return;
    // IsRotating holds for a single frame: it is cleared here and set again by a sideways move, so
    // a finger that rests in the Stationary phase ends the rotation without code of its own.
    IsRotating = false;
    const engine::Input& input = engine::Input::Current();
    if (input.TouchCount() < 1) return;
    const engine::Touch touch = input.GetTouch(0);
    if (IsTouchOverUI(touch.position)) return;

    switch (touch.phase) {
        case engine::TouchPhase::Began:
            startTouchPosition = touch.position;
            touchStartTime = engine::Time::time();
            isRubbing = false;
            // isSwiping marks a touch whose start was seen here. A touch that began over the UI
            // and then slides onto the scene fails the test under Moved and is ignored, unless the
            // flag is still set from before.
            isSwiping = true;
            didSwipe = false;
            rubMovementAccumulated = 0;
            break;
        case engine::TouchPhase::Moved:
            if (!isSwiping) break;
            {
                endTouchPosition = touch.position;
                // This is the step since the last tracked move, because startTouchPosition is
                // pulled along below. From (100, 100) to (110, 104) the step is (10, 4): about
                // 10.8 pixels are added to the path length, and since 10 is greater than 4 the
                // move counts as sideways.
                const Vector2 step = touch.position - startTouchPosition;
                rubMovementAccumulated += step.Magnitude();
                if (engine::Mathf::Abs(step.x) > engine::Mathf::Abs(step.y) && !isRubbing) IsRotating = true;
                // Moving the start along keeps the next step relative to this frame. Otherwise the
                // distance from the first contact would be added again on each move and the sum
                // would grow far too fast.
                startTouchPosition = endTouchPosition;
            }
            break;
        case engine::TouchPhase::Ended:
        case engine::TouchPhase::Canceled:
            isRubbing = false;
            isSwiping = false;
            _isPoke = false;
            IsRotating = false;
            rubMovementAccumulated = 0;
            break;
        case engine::TouchPhase::Stationary:
            break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Gesture reactions

void DeafultModeController::HandlePoke(Vector2 position) {
    Log::Info("HandlePoke called with position: " + Format(position));
    // The main camera stands in only while CameraMain is unset. A CameraMain object without a
    // Camera component gives null and ends in the warning below.
    engine::Camera* camera = CameraMain ? CameraMain->GetComponent<engine::Camera>() : engine::Camera::main();
    if (!camera) {
        Log::Warning("No camera to cast the poke ray from.");
        return;
    }
    const engine::Ray ray = camera->ScreenPointToRay({position.x, position.y, 0});
    Log::Info("Ray origin: " + Format(ray.origin) + ", direction: " + Format(ray.direction));

    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray, hit)) {
        Log::Warning("Raycast did not hit anything at position " + Format(position));
        return;
    }
    engine::GameObject* object = hit.gameObject();
    // The hit may come without an object; the empty strings keep the log line and the tag
    // comparison working, and the poke is then not counted.
    const std::string tag = object ? object->tag() : std::string();
    Log::Info("Hit object: " + (object ? object->name() : std::string()) + " (Tag: " + tag + ") at " +
              Format(hit.point));
    if (tag == "Player") {
        CheckPokeAmount();
    } else {
        Log::Warning("Hit object is not tagged 'Player'. Tag found: " + tag);
    }
}

void DeafultModeController::CheckPokeAmount() {
    testAnimController* body = CurrentTarget ? CurrentTarget->GetComponent<testAnimController>() : nullptr;
    // The test runs before the increment. Counts 0 to 4 give five poke reactions; the sixth poke
    // finds 5 and starts the angry one, and the count stays at or above the limit until EndEmoting
    // sets it back to 0.
    if (PokeAmount >= kPokesBeforeAnger) {
        if (body) body->StartAngry();
        _isEmoting = true;
    } else if (body) {
        body->StartPoke();
    }
    ++PokeAmount;
}

void DeafultModeController::HandleRub() {
    // Rubbing can be reported many times in one gesture; the latch starts the reaction once and
    // holds until ResetEmotion.
    if (_isExcited) return;
    _isExcited = true;
    Log::Info("HandleRub CALLED");
    if (testAnimController* body =
            CurrentTarget ? CurrentTarget->GetComponent<testAnimController>() : nullptr)
        body->StartExcited();
}

void DeafultModeController::RotateObject(float /*rotationAmount*/) {}

void DeafultModeController::EndEmoting() {
    // Clearing the count together with the flag gives the companion its full five pokes of
    // patience again; with the flag alone, the next poke would make it angry at once.
    PokeAmount = 0;
    _isEmoting = false;
}

void DeafultModeController::ResetEmotion() {
    _isExcited = false;
}

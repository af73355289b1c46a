/*
 * Turns joystick input into walking relative to the camera, with gravity. Registered looks up the
 * animator, camera and free-look input under thisBEXO, so that reference must be set first; Ready
 * holds both update methods back until the camera is known and joystick input is on. Update picks
 * the direction, checks for ground ahead, turns the character and leaves the horizontal velocity
 * in moveVector. FixedUpdate then moves the character by it, together with the vertical speed it
 * tracks itself.
 */
#include "module/interaction/CharacterMovementController.h"

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tweens.h"
#include "module/interaction/FreeLookInput.h"

using engine::Vector3;

ENGINE_REGISTER_COMPONENT(CharacterMovementController)

namespace {

// Dropping the height before normalizing gives a full-length ground direction even when the camera
// looks steeply down.
Vector3 Flat(Vector3 v) {
    v.y = 0;
    return v.Normalized();
}

// Turns `from` towards `to` (both unit length) by at most maxRadians.
Vector3 RotateTowards(const Vector3& from, const Vector3& to, float maxRadians) {
    const float angle = Vector3::Angle(from, to) * engine::Mathf::Deg2Rad;
    // Within reach the target itself is returned, so the turn ends exactly on it instead of
    // swinging past.
    if (angle <= maxRadians) return to;
    Vector3 axis = Vector3::Cross(from, to);
    if (axis.SqrMagnitude() < 1e-12f) axis = Vector3::Up();  // opposite: turn about the vertical
    return engine::Quaternion::AngleAxis(maxRadians * engine::Mathf::Rad2Deg, axis) * from;
}

}  // namespace

void CharacterMovementController::Describe(engine::TypeBuilder<CharacterMovementController>& t) {
    t.Field("inputCanvas", &CharacterMovementController::inputCanvas)
        .Field("Character", &CharacterMovementController::Character)
        .Field("movementSpeed", &CharacterMovementController::movementSpeed)
        .Field("rotationSpeed", &CharacterMovementController::rotationSpeed)
        .Field("thisBEXO", &CharacterMovementController::thisBEXO)
        .Field("edgeCheckDistance", &CharacterMovementController::edgeCheckDistance)
        .Field("edgeCheckFrequency", &CharacterMovementController::edgeCheckFrequency)
        .Field("gravity", &CharacterMovementController::gravity)
        .Method("Registered", &CharacterMovementController::Registered)
        .Method("EnableJoystickInput", &CharacterMovementController::EnableJoystickInput)
        .Method("DisableJoystickInput", &CharacterMovementController::DisableJoystickInput)
        .Method("StartWalking", &CharacterMovementController::StartWalking)
        .Method("EndingWalk", &CharacterMovementController::EndingWalk);
}

void CharacterMovementController::Registered() {
    engine::Transform* root = thisBEXO.get();
    if (!root) return;
    // The children are found by name, and a missing one leaves its reference empty. Without
    // "MainCamera" the joystick has no effect; without the other two, walking still works but
    // lacks its animation or the free-look switching.
    engine::Transform* holder = root->Find("BEXO_Holder");
    thisCurrentAnimState = holder ? holder->GetComponent<engine::Animator>() : nullptr;
    cameraTransform = root->Find("MainCamera");
    engine::Transform* freeLook = root->Find("FreeLookCamera");
    freeLookInput = freeLook ? freeLook->GetComponent<FreeLookInput>() : nullptr;
}

// Joystick control needs what the companion's wiring hands over.
bool CharacterMovementController::Ready() const {
    return isJoyStick && Character && cameraTransform && thisBEXO;
}

void CharacterMovementController::Update() {
    if (!Ready()) return;
    const Vector3 forward = Flat(cameraTransform->forward());
    const Vector3 right = Flat(cameraTransform->right());
    const engine::Vector2 stick = engine::Input::Current().Joystick();
    // Normalizing keeps only the stick's direction, so a half push walks as fast as a full one.
    const Vector3 desired = (forward * stick.y + right * stick.x).Normalized();
    // Cleared every frame, so a released stick or missing ground leaves FixedUpdate no horizontal
    // movement.
    moveVector = Vector3::Zero();

    // The squared length is about 1 or 0 after normalizing, so this only tells a stick in use from
    // one at rest.
    if (desired.SqrMagnitude() > 0.1f) {
        // The ray is cast only on every edgeCheckFrequency-th frame and its answer holds in
        // between: a value of 5 tests frames 5, 10 and 15. The check for a positive value comes
        // first because a modulo by zero is undefined.
        if (edgeCheckFrequency > 0 && engine::Time::frameCount() % edgeCheckFrequency == 0) {
            // The ray starts edgeCheckDistance ahead at the companion's own height and reaches 2
            // units down; finding nothing there counts as an edge and stops the walk.
            const Vector3 ahead = thisBEXO->position() + desired * edgeCheckDistance;
            lastEdgeCheckResult = engine::Physics::Raycast(ahead, Vector3::Down(), 2.0f);
        }
        if (lastEdgeCheckResult) {
            StartWalking();
            engine::Transform* body = Character->transform();
            const Vector3 facing =
                RotateTowards(Flat(body->forward()), desired, rotationSpeed * engine::Time::deltaTime());
            body->setRotation(engine::Quaternion::LookRotation(facing));
            moveVector = desired * movementSpeed;
            // Free look is off while walking and returns once the character stops.
            SetFreeLook(false);
            return;
        }
    }
    // Reached with the stick at rest or with no ground ahead.
    EndingWalk();
    SetFreeLook(true);
}

void CharacterMovementController::FixedUpdate() {
    if (!Ready()) return;
    engine::CharacterController* mover = Character.get();
    const float step = engine::Time::fixedDeltaTime();
    // A small constant downward speed keeps the character pressed to the ground; otherwise gravity
    // would pile up while standing and be released at the next ledge. An upward speed is left
    // alone.
    if (mover->isGrounded() && velocity.y < 0) {
        velocity.y = -2;
    } else {
        // Gravity changes the speed here, and the speed becomes a distance in Move, hence the step
        // appears twice. It must be negative to pull down.
        velocity.y += gravity * step;
    }
    mover->Move({moveVector.x * step, velocity.y * step, moveVector.z * step});
}

void CharacterMovementController::EnableJoystickInput() {
    isJoyStick = true;
    if (engine::CanvasGroup* panel = inputCanvas.get()) {
        // A fade still running would keep writing alpha against the new one.
        engine::tween::KillTweensOf(*panel);
        engine::tween::Alpha(
            *panel, [panel] { return panel->alpha; }, [panel](float a) { panel->alpha = a; }, 1.0f, 0.5f);
    }
}

void CharacterMovementController::DisableJoystickInput() {
    isJoyStick = false;
    if (engine::CanvasGroup* panel = inputCanvas.get()) {
        // The fade-in has to be stopped before hiding, or it would raise alpha again after the 0
        // is written.
        engine::tween::KillTweensOf(*panel);
        panel->alpha = 0;
    }
}

void CharacterMovementController::StartWalking() {
    // Update calls this on every walking frame, so the guard passes only the change on to the
    // animator.
    if (isWalking) return;
    isWalking = true;
    if (engine::Animator* animator = thisCurrentAnimState.get()) animator->SetBool("isWalking", true);
}

void CharacterMovementController::EndingWalk() {
    if (!isWalking) return;
    isWalking = false;
    if (engine::Animator* animator = thisCurrentAnimState.get()) animator->SetBool("isWalking", false);
}

void CharacterMovementController::SetFreeLook(bool enabled) {
    if (FreeLookInput* input = freeLookInput.get()) input->setEnabled(enabled);
}

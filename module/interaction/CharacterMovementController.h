#pragma once
// Island walking under the on-screen joystick: the stick is read relative to the camera's view, the
// companion turns towards it and walks at `movementSpeed`, stops before a ledge (a downward ray ahead, one
// frame in `edgeCheckFrequency`), falls under gravity, and plays "isWalking" while it moves. While it
// walks the free-look camera's drag input is off.
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/physics/CharacterController.h"
#include "engine/ui/CanvasGroup.h"

class FreeLookInput;

class CharacterMovementController : public engine::Component {
    ENGINE_COMPONENT(CharacterMovementController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CharacterMovementController>& t);

    // The stick is the input's on-screen joystick (Input::Joystick).
    engine::Ref<engine::CanvasGroup> inputCanvas;
    engine::Ref<engine::CharacterController> Character;
    bool isJoyStick = false;
    float movementSpeed = 3;
    float rotationSpeed = 10;  // radians per second
    engine::Ref<engine::Transform> cameraTransform;
    engine::Ref<engine::Animator> thisCurrentAnimState;
    engine::Ref<engine::Transform> thisBEXO;
    float edgeCheckDistance = 1;
    int edgeCheckFrequency = 5;
    bool lastEdgeCheckResult = true;
    bool isWalking = false;
    engine::Vector3 velocity;
    float gravity = -9.81f;
    engine::Vector3 moveVector;
    engine::Ref<FreeLookInput> freeLookInput;

    void Update() override;
    void FixedUpdate() override;

    // Takes the animator, camera and free-look input from the companion root `thisBEXO`.
    void Registered();
    void EnableJoystickInput();
    void DisableJoystickInput();
    void StartWalking();
    void EndingWalk();

private:
    bool Ready() const;
    void SetFreeLook(bool enabled);
};

#pragma once
// Lobby background parallax: the phone's yaw (or, without a gyroscope, the "Mouse X" axis) picks a tilt
// offset in [minX, maxX], smoothed over time, which slides the background sideways within
// [minBackgroundSlide, maxBackgroundSlide]. Sliding starts 0.1 s after the first start, and at once on
// every later enable; disabling puts the background back.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace engine {
class Transposer;
class VirtualCamera;
}  // namespace engine

class CameraTilt : public engine::Component {
    ENGINE_COMPONENT(CameraTilt, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CameraTilt>& t);

    engine::Ref<engine::VirtualCamera> virtualCamera;
    engine::Ref<engine::Transform> lookAtTarget;
    engine::Ref<engine::GameObject> backgroundObject;
    float smoothSpeed = 10;
    float minX = -10;
    float maxX = 10;
    float minBackgroundSlide = -5;
    float maxBackgroundSlide = 5;
    float mouseSensitivity = 2;
    float gyroSmoothFactor = 0.1f;
    engine::Vector3 initialBackgroundPosition{0, 0.43f, -6.5f};

    float targetXOffset = 0;
    float currentXOffset = 0;
    float smoothedGyroY = 180;
    // The virtual camera's body stage; it lives inside `virtualCamera`.
    engine::Transposer* transposer = nullptr;
    engine::Vector3 initialFollowOffset;
    bool useGyroscope = false;
    bool isGameActive = false;
    bool isFirstTime = true;

    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

    void StartGameAfterDelay(float delay);
    void StartGame();

private:
    void Fail(const char* reason);
    void PlaceBackground(float slide);
};

/*
 * Turns device yaw or mouse movement into a smoothed sideways offset and places the background by
 * it. OnEnable resets the state, checks the settings and picks the input source; a missing or
 * invalid required setting disables the component. Update does nothing until StartGame sets
 * isGameActive, which happens through the delayed call from Start the first time and directly from
 * OnEnable afterwards. The virtual camera must have a Transposer stage, although Update moves only
 * the background.
 */
#include "module/interaction/CameraTilt.h"

#include <string>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/rig/VirtualCamera.h"

using engine::Log;
using engine::Mathf::Clamp;
using engine::Mathf::Clamp01;

ENGINE_REGISTER_COMPONENT(CameraTilt)

void CameraTilt::Describe(engine::TypeBuilder<CameraTilt>& t) {
    t.Field("virtualCamera", &CameraTilt::virtualCamera)
        .Field("lookAtTarget", &CameraTilt::lookAtTarget)
        .Field("backgroundObject", &CameraTilt::backgroundObject)
        .Field("smoothSpeed", &CameraTilt::smoothSpeed)
        .Field("minX", &CameraTilt::minX)
        .Field("maxX", &CameraTilt::maxX)
        .Field("minBackgroundSlide", &CameraTilt::minBackgroundSlide)
        .Field("maxBackgroundSlide", &CameraTilt::maxBackgroundSlide)
        .Field("mouseSensitivity", &CameraTilt::mouseSensitivity)
        .Field("gyroSmoothFactor", &CameraTilt::gyroSmoothFactor)
        .Field("initialBackgroundPosition", &CameraTilt::initialBackgroundPosition)
        .Method("StartGame", &CameraTilt::StartGame)
        .Method("StartGameAfterDelay", &CameraTilt::StartGameAfterDelay);
}

void CameraTilt::Fail(const char* reason) {
    Log::Error(std::string("CameraTilt disabled: ") + reason);
    setEnabled(false);
}

void CameraTilt::OnEnable() {
    isGameActive = false;
    targetXOffset = currentXOffset = 0;
    // 180 is the middle of the yaw mapping in Update, so the tilt starts centred.
    smoothedGyroY = 180;

    // Equal limits would make Update divide by zero. The negated comparison also rejects limits
    // that are not a number.
    if (!(minX < maxX)) {
        Fail("minX must be less than maxX.");
        return;
    }
    if (!(minBackgroundSlide < maxBackgroundSlide)) {
        Fail("minBackgroundSlide must be less than maxBackgroundSlide.");
        return;
    }
    engine::VirtualCamera* camera = virtualCamera.get();
    if (!camera) {
        Fail("the virtual camera is not assigned.");
        return;
    }
    if (!lookAtTarget) {
        Fail("the look-at target is not assigned.");
        return;
    }
    camera->LookAt = lookAtTarget;
    transposer = camera->GetStage<engine::Transposer>();
    if (!transposer) {
        Fail("the virtual camera has no Transposer body stage.");
        return;
    }
    initialFollowOffset = transposer->m_FollowOffset;

    engine::Input& input = engine::Input::Current();
    // The editor takes the mouse path even if a gyroscope is reported.
    useGyroscope = input.GyroSupported() && !engine::Application::IsEditor();
    if (useGyroscope) {
        input.Gyro().enabled = true;
    } else {
        Log::Info("CameraTilt: no gyroscope, using mouse input (Mouse X).");
    }

    if (engine::GameObject* background = backgroundObject.get()) {
        background->transform()->setLocalPosition(initialBackgroundPosition);
    } else {
        Log::Warning("CameraTilt: the background object is not assigned.");
    }

    // The first enable that passes the checks leaves starting to the delayed call from Start;
    // later enables get no such call and start here.
    if (!isFirstTime) StartGame();
    isFirstTime = false;
}

void CameraTilt::Start() {
    StartGameAfterDelay(0.1f);
}

void CameraTilt::StartGameAfterDelay(float delay) {
    Invoke("StartGame", delay);
}

void CameraTilt::StartGame() {
    isGameActive = true;
    Log::Info("Game logic started: Background sliding enabled.");
}

void CameraTilt::Update() {
    if (!isGameActive || !virtualCamera || !transposer || !lookAtTarget) return;

    const engine::Input& input = engine::Input::Current();
    if (useGyroscope) {
        const engine::Quaternion a = input.Gyro().attitude;
        const float yaw = engine::Quaternion{a.x, a.y, -a.z, -a.w}.EulerAngles().y;
        // Each frame closes a fixed share of the gap: with a factor of 0.1, a reading of 190 moves
        // 180 to 181.
        smoothedGyroY += (yaw - smoothedGyroY) * Clamp01(gyroSmoothFactor);
        // Maps 0 to 360 degrees onto 0 to 1. A yaw of 270 gives 0.75, which is an offset of 5
        // between limits of -10 and 10.
        const float t = Clamp01(((smoothedGyroY - 180.0f) / 180.0f + 1.0f) * 0.5f);
        targetXOffset = minX + (maxX - minX) * t;
    } else {
        // Mouse movement accumulates in the target, so the tilt stays where it was left when the
        // mouse stops.
        targetXOffset = Clamp(targetXOffset + input.GetAxis("Mouse X") * mouseSensitivity, minX, maxX);
    }
    // With smoothSpeed 10 and a 0.02 s frame the offset closes 20% of the gap; the clamp stops a
    // long frame from overshooting.
    currentXOffset += (targetXOffset - currentXOffset) * Clamp01(engine::Time::deltaTime() * smoothSpeed);

    if (backgroundObject) {
        // The -1 and +1 cancel, leaving the offset's position between minX and maxX: 5 between -10
        // and 10 gives 0.75, a slide of 2.5 between -5 and 5.
        const float u = Clamp01((((currentXOffset - minX) / (maxX - minX)) * 2.0f - 1.0f + 1.0f) * 0.5f);
        PlaceBackground(minBackgroundSlide + (maxBackgroundSlide - minBackgroundSlide) * u);
    }
}

void CameraTilt::OnDisable() {
    smoothedGyroY = 180;
    targetXOffset = currentXOffset = 0;
    // A slide of 0 is the initial position itself, even when the slide limits are not symmetric.
    PlaceBackground(0);
}

void CameraTilt::PlaceBackground(float slide) {
    engine::GameObject* background = backgroundObject.get();
    if (!background) return;
    // The slide is added to the initial position, not the current one, so repeated calls do not
    // add up.
    background->transform()->setLocalPosition(
        {initialBackgroundPosition.x + slide, initialBackgroundPosition.y, initialBackgroundPosition.z});
}

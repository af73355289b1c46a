#pragma once
// The AR session: while it is active and enabled, the device tracks the room and poses the device
// camera (`deviceCamera`'s object) every frame. Its clock is the time tracking has run since it started
// or was last reset; the plane trackers read the room at that time. Disabling pauses tracking; Reset
// starts it afresh, losing every tracked plane.
#include <cstdint>

#include "engine/core/Component.h"

namespace engine {

class Camera;

enum class ArSessionState { None = 0, Unsupported = 1, Ready = 2, Tracking = 3 };

class ArTrackingSession : public Component {
    ENGINE_COMPONENT(ArTrackingSession, Component)

public:
    static void Describe(TypeBuilder<ArTrackingSession>& t);

    // The camera the device's pose moves (editor-set; may be absent).
    Ref<Camera> deviceCamera;

    ArSessionState state() const { return state_; }
    double trackingTime() const { return time_; }
    // Goes up by one on every Reset: trackers drop what they tracked before.
    std::uint32_t resetCount() const { return resets_; }
    void Reset();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void PoseCamera();

    ArSessionState state_ = ArSessionState::None;
    double time_ = 0;
    std::uint32_t resets_ = 0;
};

}  // namespace engine

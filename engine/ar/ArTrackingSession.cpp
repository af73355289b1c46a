/*
 * Moves the device camera along the room's recorded poses, using a clock that Update advances.
 * OnEnable and Update both ask the device whether it has a room, so the state follows a room that
 * is set or taken away while the session runs.
 */
#include "engine/ar/ArTrackingSession.h"

#include "engine/ar/ArDevice.h"
#include "engine/ar/RecordedRoom.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ArTrackingSession)

void ArTrackingSession::Describe(TypeBuilder<ArTrackingSession>& t) {
    t.Field("deviceCamera", &ArTrackingSession::deviceCamera).Method("Reset", &ArTrackingSession::Reset);
}

void ArTrackingSession::Reset() {
    time_ = 0;
    ++resets_;
    // Poses the camera at time zero without waiting for the next Update; a session that is not
    // tracking only resets its clock and counts the reset.
    if (state_ == ArSessionState::Tracking) PoseCamera();
}

void ArTrackingSession::OnEnable() {
    if (!world().Service<ArDevice>().supported()) {
        state_ = ArSessionState::Unsupported;
        return;
    }
    state_ = ArSessionState::Tracking;
    PoseCamera();
}

void ArTrackingSession::OnDisable() {
    // The clock is left alone, so enabling again resumes at the same point of the recording.
    if (state_ == ArSessionState::Tracking) state_ = ArSessionState::Ready;
}

void ArTrackingSession::Update() {
    if (!world().Service<ArDevice>().supported()) {
        state_ = ArSessionState::Unsupported;
        return;
    }
    state_ = ArSessionState::Tracking;
    // The clock moves before the camera is posed, so the pose matches what trackingTime() reports.
    // Unscaled time keeps tracking independent of the game's time scale.
    time_ += world().time().unscaledDeltaTime;
    PoseCamera();
}

void ArTrackingSession::PoseCamera() {
    const RecordedRoom* room = world().Service<ArDevice>().room();
    if (!room || !deviceCamera) return;
    const Pose pose = room->CameraPoseAt(time_);
    Transform* t = deviceCamera->transform();
    t->setPosition(pose.position);
    t->setRotation(pose.rotation);
}

}  // namespace engine

/*
 * Answers camera and hit-kind queries from the current room, and advances the playing textures
 * from a hook at the frame's start. Textures join and leave the playing list through StartPlaying
 * and StopPlaying, and each stores its index there so that leaving takes constant time.
 */
#include "engine/ar/ArDevice.h"

#include "engine/ar/LiveCameraTexture.h"
#include "engine/ar/RecordedRoom.h"
#include "engine/ar/TrackableMask.h"
#include "engine/core/World.h"

namespace engine {

ArDevice::ArDevice(World& world) : world_(world), alive_(std::make_shared<bool>(true)) {
    hook_ = world_.AddHook(FramePhase::FrameStart, [this] { AdvanceTextures(); });
}

ArDevice::~ArDevice() {
    *alive_ = false;
    // With the flag cleared, a later Stop on a surviving texture returns at once and does not
    // touch this device.
    for (LiveCameraTexture* t : playing_) t->playing_ = false;
    world_.RemoveHook(hook_);
}

void ArDevice::SetRoom(std::shared_ptr<const RecordedRoom> room) {
    room_ = std::move(room);
}

std::vector<CameraDevice> ArDevice::devices() const {
    std::vector<CameraDevice> out;
    if (!room_) return out;
    for (const auto& feed : room_->cameras()) out.push_back(CameraDevice{feed.name, feed.frontFacing});
    return out;
}

int ArDevice::supportedHitKinds() const {
    return room_ ? TrackableMask::kPlaneWithinPolygon | TrackableMask::kPlaneWithinBounds
                 : TrackableMask::kNone;
}

void ArDevice::StartPlaying(LiveCameraTexture* texture) {
    texture->index_ = playing_.size();
    playing_.push_back(texture);
}

void ArDevice::StopPlaying(LiveCameraTexture* texture) {
    const size_t i = texture->index_;
    // A texture keeps its old index after leaving, so the slot must also hold this very texture.
    if (i >= playing_.size() || playing_[i] != texture) return;
    // The last entry fills the gap and takes over its index: removing A from A, B, C leaves C, B.
    // If the texture is itself the last, it is assigned to itself and then popped.
    playing_[i] = playing_.back();
    playing_[i]->index_ = i;
    playing_.pop_back();
}

void ArDevice::AdvanceTextures() {
    const double now = world_.time().unscaledTime;
    const long long frame = world_.time().frameCount;
    // Advancing never starts or stops a texture, so the list holds still during the walk.
    for (LiveCameraTexture* t : playing_) t->Advance(now, frame);
}

}  // namespace engine

/*
 * Lists the enabled cameras in an unordered array, where each camera's stored index must match its
 * slot, and scans them all for the one to show.
 */
#include "engine/rig/VirtualCameraRegistry.h"

#include "engine/rig/VirtualCameraBase.h"

namespace engine {

VirtualCameraRegistry::VirtualCameraRegistry(World& /*world*/) {}

void VirtualCameraRegistry::Add(VirtualCameraBase& camera) {
    // A camera already listed is not listed twice; it only gets a newer enable order.
    Remove(camera);
    camera.registryIndex_ = cameras_.size();
    camera.enableOrder_ = nextEnableOrder_++;
    cameras_.push_back(&camera);
}

void VirtualCameraRegistry::Remove(VirtualCameraBase& camera) {
    const std::size_t at = camera.registryIndex_;
    // An unlisted camera's index is past any size, so removing it does nothing.
    if (at >= cameras_.size() || cameras_[at] != &camera) return;
    VirtualCameraBase* last = cameras_.back();
    cameras_[at] = last;
    last->registryIndex_ = at;
    cameras_.pop_back();
    // Comes last: when the camera is itself the last entry, the move above has just set its index
    // again.
    camera.registryIndex_ = VirtualCameraBase::kUnlisted;
}

VirtualCameraBase* VirtualCameraRegistry::Highest() const {
    VirtualCameraBase* best = nullptr;
    for (VirtualCameraBase* camera : cameras_) {
        // A later activation wins a tie.
        if (!best || camera->Priority > best->Priority ||
            (camera->Priority == best->Priority && camera->enableOrder_ > best->enableOrder_)) {
            best = camera;
        }
    }
    return best;
}

}  // namespace engine

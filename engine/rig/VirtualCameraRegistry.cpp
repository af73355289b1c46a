#include "engine/rig/VirtualCameraRegistry.h"

#include <algorithm>

#include "engine/rig/VirtualCameraBase.h"

namespace engine {

VirtualCameraRegistry::VirtualCameraRegistry(World& /*world*/) {}

void VirtualCameraRegistry::Add(VirtualCameraBase& camera) {
    Remove(camera);
    cameras_.push_back(&camera);
}

void VirtualCameraRegistry::Remove(VirtualCameraBase& camera) {
    std::erase(cameras_, &camera);
}

VirtualCameraBase* VirtualCameraRegistry::Highest() const {
    VirtualCameraBase* best = nullptr;
    for (VirtualCameraBase* camera : cameras_) {
        // >= : a later activation wins a tie.
        if (!best || camera->Priority >= best->Priority) best = camera;
    }
    return best;
}

}  // namespace engine

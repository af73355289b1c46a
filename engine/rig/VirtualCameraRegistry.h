#pragma once
// The world's active and enabled virtual cameras, in the order they were last enabled; a world service
// (`world.Service<VirtualCameraRegistry>()`) that the cameras keep up to date from OnEnable / OnDisable.
#include <cstddef>
#include <vector>

namespace engine {

class VirtualCameraBase;
class World;

class VirtualCameraRegistry {
public:
    explicit VirtualCameraRegistry(World& world);

    void Add(VirtualCameraBase& camera);
    void Remove(VirtualCameraBase& camera);

    // The camera a brain shows: the highest Priority; among equals the one enabled last. Null when none.
    VirtualCameraBase* Highest() const;
    std::size_t count() const { return cameras_.size(); }

private:
    std::vector<VirtualCameraBase*> cameras_;  // oldest activation first
};

}  // namespace engine

#pragma once
// The world's active and enabled virtual cameras; a world service (`world.Service<VirtualCameraRegistry>()`)
// that the cameras keep up to date from OnEnable / OnDisable. A camera keeps its slot and leaves by swapping
// with the last (O(1)); the order of enabling is kept as a number on each camera, for the brain's ties.
#include <cstddef>
#include <cstdint>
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
    std::vector<VirtualCameraBase*> cameras_;  // in no particular order
    std::uint64_t nextEnableOrder_ = 1;
};

}  // namespace engine

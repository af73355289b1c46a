#pragma once
// The AR-capable device of one World (a world service: `world.Service<ArDevice>()`): where tracking,
// the device camera's pose and the camera pictures come from. On the desktop and in tests that is a
// recorded room replayed (RecordedRoom); without one the device has no AR support and no cameras.
// The replayed device answers raycasts within plane polygons and within plane bounds, like the phones
// the module ships on; infinite and estimated planes are never reported.
// It also runs the live camera textures that are playing (LiveCameraTexture), once a frame at the frame's
// start. Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class LiveCameraTexture;
class RecordedRoom;
class World;

struct CameraDevice {
    std::string name;
    bool isFrontFacing = false;
};

class ArDevice {
public:
    explicit ArDevice(World& world);
    ~ArDevice();
    ArDevice(const ArDevice&) = delete;
    ArDevice& operator=(const ArDevice&) = delete;

    void SetRoom(std::shared_ptr<const RecordedRoom> room);
    const RecordedRoom* room() const { return room_.get(); }
    bool supported() const { return room_ != nullptr; }

    // The cameras in list order (the room's).
    std::vector<CameraDevice> devices() const;
    // Which plane hit kinds this device answers (TrackableMask bits).
    int supportedHitKinds() const;

    World& world() const { return world_; }

private:
    friend class LiveCameraTexture;
    void StartPlaying(LiveCameraTexture* texture);
    void StopPlaying(LiveCameraTexture* texture);
    void AdvanceTextures();

    World& world_;
    std::shared_ptr<const RecordedRoom> room_;
    std::vector<LiveCameraTexture*> playing_;  // each knows its index
    int hook_ = 0;
    std::shared_ptr<bool> alive_;  // textures outliving the world check it
};

}  // namespace engine

#pragma once
// A recorded room: what an AR device saw over time, replayed on the desktop and in tests. It holds the
// device camera's pose over time, the planes that appear, grow and go, and the cameras with their
// pictures. Read once (at start-up, before any frame), immutable afterwards, shared by the worlds that
// replay it.
//
//   {"cameras": [{"name": "Back Camera", "frontFacing": false, "images": ["back.png"], "fps": 0},
//                {"name": "Front Camera", "frontFacing": true, "images": ["f0.png", "f1.png"], "fps": 2}],
//    "firstFrameSeconds": 0.1,
//    "pose": [{"time": 0, "position": [0, 1.4, -1], "rotation": [35, 0, 0]}, ...],
//    "planes": [{"id": "floor", "alignment": "horizontal-up",
//                "updates": [{"time": 0.2, "position": [0, 0, 1], "rotation": [0, 0, 0],
//                             "boundary": [[-0.5, -0.5], [0.5, -0.5], [0.5, 0.5], [-0.5, 0.5]]}, ...],
//                "removed": 9.0}]}
//
// Times are seconds since the session started. A plane exists from its first update until "removed"
// (never, without it); each update replaces its pose and boundary. Rotations are Euler degrees (or
// {"x","y","z","w"}); a plane's local y axis is its normal and its boundary is a convex or concave polygon
// of (x, z) points in the plane's own space, counter-clockwise seen from above. Picture names are files
// beside the room file; names that leave its folder are refused.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Texture2D;

enum class PlaneAlignment { HorizontalUp = 0, HorizontalDown = 1, Vertical = 2, NotAxisAligned = 3 };

struct Pose {
    Vector3 position;
    Quaternion rotation = Quaternion::Identity();
};

class RecordedRoom {
public:
    struct PlaneUpdate {
        double time = 0;
        Pose pose;
        std::vector<Vector2> boundary;
    };
    struct Plane {
        std::string id;
        PlaneAlignment alignment = PlaneAlignment::HorizontalUp;
        std::vector<PlaneUpdate> updates;  // by time
        double removed = -1;               // negative: never
    };
    struct PoseKey {
        double time = 0;
        Pose pose;
    };
    struct CameraFeed {
        std::string name;
        bool frontFacing = false;
        double fps = 0;  // 0: the first picture only
        std::vector<std::shared_ptr<const Texture2D>> frames;
    };

    ~RecordedRoom();

    // Null with `error` set when the text is not a valid room; `folder` is where the pictures are.
    static std::shared_ptr<const RecordedRoom> Parse(std::string_view json, const std::string& folder,
                                                     std::string& error);
    static std::shared_ptr<const RecordedRoom> Load(const std::string& path, std::string& error);

    const std::vector<Plane>& planes() const { return planes_; }
    const std::vector<CameraFeed>& cameras() const { return cameras_; }
    double firstFrameSeconds() const { return firstFrameSeconds_; }

    // The camera's pose at `time`, interpolated between the recorded keys.
    Pose CameraPoseAt(double time) const;
    // The index of the update of `plane` in force at `time`; -1 while it does not exist.
    static int UpdateAt(const Plane& plane, double time);

private:
    std::vector<Plane> planes_;
    std::vector<PoseKey> poses_;
    std::vector<CameraFeed> cameras_;
    double firstFrameSeconds_ = 0.1;
};

}  // namespace engine

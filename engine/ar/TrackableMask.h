#pragma once
// What a raycast against tracked planes may hit, as bits of a mask, and what one hit reports.
#include <string>

#include "engine/ar/RecordedRoom.h"
#include "engine/core/Object.h"

namespace engine {

class TrackedPlane;

namespace TrackableMask {
constexpr int kNone = 0;
constexpr int kPlaneWithinPolygon = 1;   // inside the plane's boundary polygon
constexpr int kPlaneWithinBounds = 2;    // inside the bounding rectangle of the boundary
constexpr int kPlaneWithinInfinity = 4;  // anywhere on the plane, extended without end
constexpr int kPlaneEstimated = 8;       // a plane guessed from too little data
constexpr int kPlanes = 15;
}  // namespace TrackableMask

struct PlaneHit {
    Pose pose;           // the hit point, with the plane's rotation (its up is the plane's normal)
    float distance = 0;  // from the ray's origin
    int hitKind = 0;     // the one TrackableMask bit that matched (the narrowest the mask allowed)
    std::string trackableId;
    Ref<TrackedPlane> plane;
};

}  // namespace engine

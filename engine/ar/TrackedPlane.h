#pragma once
// One plane the device tracks, on a scene object of its own that the plane tracker creates, moves and
// destroys. The object's transform is the plane's pose: its position the plane's centre, its local y axis
// the plane's normal. The boundary is a polygon of (x, z) points in that local space.
#include <string>
#include <vector>

#include "engine/ar/RecordedRoom.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class TrackedPlane : public Component {
    ENGINE_COMPONENT(TrackedPlane, Component)

public:
    std::string trackableId;
    PlaneAlignment alignment = PlaneAlignment::HorizontalUp;
    std::vector<Vector2> boundary;

    Vector3 normal() const;
    Vector3 center() const;
    // Half the size of the boundary's bounding rectangle, and that rectangle's centre, in plane space.
    Vector2 extents() const;
    Vector2 centerInPlaneSpace() const;
    bool isHorizontal() const {
        return alignment == PlaneAlignment::HorizontalUp || alignment == PlaneAlignment::HorizontalDown;
    }

    // Plane-space (x, z) of a world point (its height above the plane is dropped).
    Vector2 ToPlaneSpace(const Vector3& worldPoint) const;
    bool PolygonContains(const Vector2& planePoint) const;
    bool BoundsContain(const Vector2& planePoint) const;
    // The boundary in world space, in order.
    std::vector<Vector3> WorldBoundary() const;
};

}  // namespace engine

#pragma once
// The walkable mesh of a navigation surface, made straight from flat walkable patches (AR plane polygons,
// box tops) and queried with Detour. Private to NavMeshSurface; the Clipper, Recast and Detour headers stay
// in the .cpp.
#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace engine::detail {

struct NavMeshAgent {
    float radius = 0.1f;      // how far from edges the mesh keeps
    float height = 0.5f;      // headroom needed
    float climb = 0.05f;      // the highest step taken
    float maxSlope = 45;      // degrees
    float precision = 0.01f;  // the grid the mesh's vertices snap to
};

// A flat piece of walkable ground: a simple polygon (either winding) of world (x, z) points at height y.
struct WalkablePatch {
    std::vector<Vector2> outline;
    float height = 0;
};

class NavMeshData {
public:
    ~NavMeshData();
    // Patches less than `agent.climb` apart in height are one level: where they overlap or touch they are
    // one walkable area. A level loses what lies under a patch too low to stand beneath, and the agent's
    // radius along its edges. Null when nothing walkable is left (or nothing was given).
    static std::unique_ptr<NavMeshData> Build(const std::vector<WalkablePatch>& patches,
                                              const NavMeshAgent& agent);

    int polygonCount() const { return polygons_; }
    // The corners of a complete path from `from` to `to` (each within `reach` of the mesh); false when either
    // end is off the mesh or no complete path joins them.
    bool FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners,
                  const Vector3& reach) const;
    bool NearestPoint(const Vector3& point, const Vector3& reach, Vector3& onMesh) const;

private:
    NavMeshData() = default;
    struct Detour;
    std::unique_ptr<Detour> detour_;
    int polygons_ = 0;
};

}  // namespace engine::detail

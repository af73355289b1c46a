#pragma once
// The walkable mesh of a navigation surface, built with Recast from triangles and queried with Detour.
// Private to NavMeshSurface; the Recast and Detour headers stay in the .cpp.
#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace engine::detail {

struct NavMeshAgent {
    float radius = 0.1f;  // how far from edges the mesh keeps
    float height = 0.5f;  // headroom needed
    float climb = 0.05f;  // the highest step taken
    float maxSlope = 45;  // degrees
    float cellSize = 0.1f;
    float cellHeight = 0.05f;
};

class NavMeshData {
public:
    ~NavMeshData();
    // Null when the triangles give no walkable area (or none were given).
    static std::unique_ptr<NavMeshData> Build(const std::vector<Vector3>& vertices,
                                              const std::vector<int>& triangles, const NavMeshAgent& agent);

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

// Triangles of a simple polygon (ear clipping; convex or concave, either winding), as indices into it.
void TriangulatePolygon(const std::vector<Vector2>& polygon, std::vector<int>& triangles);

}  // namespace engine::detail

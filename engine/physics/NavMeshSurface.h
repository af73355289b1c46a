#pragma once
// A navigation surface. Building collects the non-trigger colliders (all active ones, those in its
// object's hierarchy, or those touching its volume) on its layer mask and the tracked AR planes in the same
// scope, and makes a walkable mesh straight from the polygons of the level planes and the tops of the boxes,
// which paths are then found on (Detour). It also records what it was built from: the colliders' world
// bounds, when and how often it was built.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

namespace detail {
class NavMeshData;
struct WalkablePatch;
}  // namespace detail

enum class CollectObjects { All = 0, Volume = 1, Children = 2 };

class NavMeshSurface : public Component {
    ENGINE_COMPONENT(NavMeshSurface, Component)

public:
    static void Describe(TypeBuilder<NavMeshSurface>& t);

    int agentTypeID = 0;
    CollectObjects collectObjects = CollectObjects::All;
    Vector3 center;  // Volume: the box in local space
    Vector3 size{10, 10, 10};
    int layerMask = ~0;
    int defaultArea = 0;

    NavMeshSurface();
    ~NavMeshSurface() override;

    void BuildNavMesh();
    void RemoveData();

    // The corners of a walkable path between two points (each at most 0.25 m sideways and 0.5 m up or down
    // from the mesh); false when there is no mesh, an end is off it, or nothing joins them.
    bool CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) const;
    // The nearest point of the mesh within maxDistance of point.
    bool SamplePosition(const Vector3& point, Vector3& onMesh, float maxDistance) const;
    // Polygons of the walkable mesh (0 without one), and how many flat patches (plane polygons, box tops)
    // the last build was given.
    int polygonCount() const;
    int sourcePatchCount() const;

    bool hasData() const { return hasData_; }
    int buildCount() const { return buildCount_; }
    std::int64_t lastBuildFrame() const { return lastBuildFrame_; }
    int sourceCount() const { return sourceCount_; }
    // World bounds of the sources of the last build; empty (zero) without sources.
    Bounds sourceBounds() const { return sourceBounds_; }

private:
    bool hasData_ = false;
    int buildCount_ = 0;
    std::int64_t lastBuildFrame_ = -1;
    int sourceCount_ = 0;
    Bounds sourceBounds_;
    std::uint64_t builtInput_ = 0;  // what the mesh was built from
    std::unique_ptr<detail::NavMeshData> mesh_;
    std::vector<detail::WalkablePatch> patches_;  // what the last build was given
};

}  // namespace engine

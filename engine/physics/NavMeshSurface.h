#pragma once
// A navigation surface. Building records what it was built from: the world bounds of the non-trigger
// colliders it collects (all active ones, or those in its object's hierarchy) on its layer mask, when and
// how often it was built. No walkable mesh is computed; nothing in the module walks on it.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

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

    void BuildNavMesh();
    void RemoveData();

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
};

}  // namespace engine

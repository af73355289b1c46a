#pragma once
// Keeps the navigation mesh of its surface over the tracked planes: rebuilt whenever the planes changed
// (not on frames where nothing changed, so the mesh always covers the planes that exist).
#include <cstdint>

#include "engine/core/Component.h"

namespace engine {
class NavMeshSurface;
class PlaneTracker;
}  // namespace engine

class PlaneNavMeshDetector : public engine::Component {
    ENGINE_COMPONENT(PlaneNavMeshDetector, engine::Component)

public:
    static void Describe(engine::TypeBuilder<PlaneNavMeshDetector>& t);

    engine::Ref<engine::PlaneTracker> arPlaneManager;
    engine::Ref<engine::NavMeshSurface> navMeshSurface;

    void Start() override;
    void Update() override;

    void BakeNavMesh();

private:
    std::uint64_t bakedChanges_ = 0;
    bool baked_ = false;
};

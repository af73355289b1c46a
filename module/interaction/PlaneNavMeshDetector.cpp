#include "module/interaction/PlaneNavMeshDetector.h"

#include "engine/ar/PlaneTracker.h"
#include "engine/core/World.h"
#include "engine/physics/NavMeshSurface.h"

ENGINE_REGISTER_COMPONENT(PlaneNavMeshDetector)

void PlaneNavMeshDetector::Describe(engine::TypeBuilder<PlaneNavMeshDetector>& t) {
    t.Method("BakeNavMesh", &PlaneNavMeshDetector::BakeNavMesh);
}

void PlaneNavMeshDetector::Start() {
    arPlaneManager = world().FindObjectOfType<engine::PlaneTracker>();
    navMeshSurface = GetComponent<engine::NavMeshSurface>();
}

void PlaneNavMeshDetector::Update() {
    if (!arPlaneManager || !navMeshSurface) return;
    // Once the last plane goes the mesh is rebuilt empty too: paths over planes that are gone would be wrong.
    if (!baked_ && arPlaneManager->count() == 0) return;
    if (baked_ && arPlaneManager->changeCount() == bakedChanges_) return;
    BakeNavMesh();
}

void PlaneNavMeshDetector::BakeNavMesh() {
    if (!navMeshSurface) return;
    navMeshSurface->BuildNavMesh();
    baked_ = true;
    if (arPlaneManager) bakedChanges_ = arPlaneManager->changeCount();
}

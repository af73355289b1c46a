#include "engine/physics/NavMeshSurface.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/ShapeMath.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(NavMeshSurface)

void NavMeshSurface::Describe(TypeBuilder<NavMeshSurface>& t) {
    t.Field("agentTypeID", &NavMeshSurface::agentTypeID)
        .Field("collectObjects", &NavMeshSurface::collectObjects)
        .Field("center", &NavMeshSurface::center)
        .Field("size", &NavMeshSurface::size)
        .Field("layerMask", &NavMeshSurface::layerMask)
        .Field("defaultArea", &NavMeshSurface::defaultArea)
        .Method("BuildNavMesh", &NavMeshSurface::BuildNavMesh)
        .Method("RemoveData", &NavMeshSurface::RemoveData);
}

void NavMeshSurface::BuildNavMesh() {
    const Transform* self = transform();
    const Bounds volume = detail::BoundsBox(self->TransformPoint(center), self->rotation(),
                                            Vector3::Scale(size, self->lossyScale()) * 0.5f);
    sourceCount_ = 0;
    sourceBounds_ = Bounds{};
    for (const Collider* c : world().Service<PhysicsWorld>().colliders()) {
        if (c->isTrigger) continue;
        const int layer = c->layer();
        if (layer < 0 || layer >= 32 || (static_cast<unsigned>(layerMask) & (1u << layer)) == 0) continue;
        if (collectObjects == CollectObjects::Children && !c->transform()->IsChildOf(*self)) continue;
        const Bounds b = c->bounds();
        if (collectObjects == CollectObjects::Volume && !b.Intersects(volume)) continue;
        if (sourceCount_++ == 0) {
            sourceBounds_ = b;
        } else {
            sourceBounds_.Encapsulate(b);
        }
    }
    hasData_ = true;
    ++buildCount_;
    lastBuildFrame_ = world().time().frameCount;
}

void NavMeshSurface::RemoveData() {
    hasData_ = false;
    sourceCount_ = 0;
    sourceBounds_ = Bounds{};
}

}  // namespace engine

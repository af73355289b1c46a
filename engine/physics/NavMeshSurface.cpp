#include "engine/physics/NavMeshSurface.h"

#include <algorithm>
#include <cmath>

#include "engine/ar/TrackedPlane.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/NavMeshBuild.h"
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

NavMeshSurface::NavMeshSurface() = default;
NavMeshSurface::~NavMeshSurface() = default;

namespace {

constexpr Vector3 kPathReach{0.25f, 0.5f, 0.25f};
const float kWalkableNormalY = std::cos(detail::NavMeshAgent{}.maxSlope * Mathf::Deg2Rad);

// Appends a triangle facing along `up` (Recast takes the side its winding shows as the walkable one).
void AddTriangle(std::vector<int>& triangles, const std::vector<Vector3>& v, int a, int b, int c,
                 const Vector3& up) {
    const Vector3 n = Vector3::Cross(v[size_t(b)] - v[size_t(a)], v[size_t(c)] - v[size_t(a)]);
    if (Vector3::Dot(n, up) >= 0) {
        triangles.insert(triangles.end(), {a, b, c});
    } else {
        triangles.insert(triangles.end(), {a, c, b});
    }
}

std::uint64_t InputHash(const std::vector<Vector3>& vertices, const std::vector<int>& triangles) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes
    auto mix = [&h](const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(vertices.data(), vertices.size() * sizeof(Vector3));
    mix(triangles.data(), triangles.size() * sizeof(int));
    return h;
}

}  // namespace

void NavMeshSurface::BuildNavMesh() {
    const Transform* self = transform();
    const Bounds volume = detail::BoundsBox(self->TransformPoint(center), self->rotation(),
                                            Vector3::Scale(size, self->lossyScale()) * 0.5f);
    sourceCount_ = 0;
    sourceBounds_ = Bounds{};
    vertices_.clear();
    triangles_.clear();
    // The world's list is unordered; the mesh's vertex order (and its hash) follows the enable order.
    const std::vector<Collider*>& enabled = world().Service<PhysicsWorld>().colliders();
    std::vector<const Collider*> colliders(enabled.begin(), enabled.end());
    std::sort(colliders.begin(), colliders.end(),
              [](const Collider* a, const Collider* b) { return a->enableOrder() < b->enableOrder(); });
    for (const Collider* c : colliders) {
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
        if (dynamic_cast<const BoxCollider*>(c)) {
            // The top of the box: what can be walked on.
            const int base = int(vertices_.size());
            const Vector3 lo = b.Min(), hi = b.Max();
            vertices_.insert(
                vertices_.end(),
                {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}});
            AddTriangle(triangles_, vertices_, base, base + 1, base + 2, Vector3::Up());
            AddTriangle(triangles_, vertices_, base, base + 2, base + 3, Vector3::Up());
        }
    }
    std::vector<int> local;
    for (const TrackedPlane* plane : world().FindObjectsOfType<TrackedPlane>()) {
        if (plane->boundary.size() < 3) continue;
        const int layer = plane->gameObject()->layer();
        if (layer < 0 || layer >= 32 || (static_cast<unsigned>(layerMask) & (1u << layer)) == 0) continue;
        if (collectObjects == CollectObjects::Children && !plane->transform()->IsChildOf(*self)) continue;
        // Walls and other steep planes can never be walked on; leaving them out keeps the build small.
        if (plane->normal().y < kWalkableNormalY) continue;
        const std::vector<Vector3> corners = plane->WorldBoundary();
        if (collectObjects == CollectObjects::Volume) {
            Bounds b{corners.front(), Vector3::Zero()};
            for (const Vector3& p : corners) b.Encapsulate(p);
            if (!b.Intersects(volume)) continue;
        }
        const int base = int(vertices_.size());
        vertices_.insert(vertices_.end(), corners.begin(), corners.end());
        local.clear();
        detail::TriangulatePolygon(plane->boundary, local);
        const Vector3 up = plane->normal();
        for (size_t i = 0; i + 2 < local.size(); i += 3)
            AddTriangle(triangles_, vertices_, base + local[i], base + local[i + 1], base + local[i + 2], up);
    }
    sourceTriangles_ = int(triangles_.size() / 3);
    // The same walkable input gives the same mesh: a rebuild after, say, a wall grew costs only the walk.
    const std::uint64_t input = InputHash(vertices_, triangles_);
    if (!hasData_ || input != builtInput_)
        mesh_ = detail::NavMeshData::Build(vertices_, triangles_, detail::NavMeshAgent{});
    builtInput_ = input;
    hasData_ = true;
    ++buildCount_;
    lastBuildFrame_ = world().time().frameCount;
}

bool NavMeshSurface::CalculatePath(const Vector3& from, const Vector3& to,
                                   std::vector<Vector3>& corners) const {
    corners.clear();
    return mesh_ && mesh_->FindPath(from, to, corners, kPathReach);
}

bool NavMeshSurface::SamplePosition(const Vector3& point, Vector3& onMesh, float maxDistance) const {
    return mesh_ && maxDistance > 0 &&
           mesh_->NearestPoint(point, Vector3{maxDistance, maxDistance, maxDistance}, onMesh) &&
           Vector3::Distance(point, onMesh) <= maxDistance;
}

int NavMeshSurface::polygonCount() const {
    return mesh_ ? mesh_->polygonCount() : 0;
}

void NavMeshSurface::RemoveData() {
    mesh_.reset();
    sourceTriangles_ = 0;
    hasData_ = false;
    sourceCount_ = 0;
    sourceBounds_ = Bounds{};
}

}  // namespace engine

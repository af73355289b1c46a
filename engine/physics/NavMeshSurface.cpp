/*
 * Gathers walkable patches from colliders and tracked planes, builds a mesh from them and answers
 * path and nearest-point queries on it. BuildNavMesh filters both kinds of source by layer and
 * scope, fills `patches_`, and builds a new mesh when the hash of the patches has changed. The
 * queries read `mesh_` alone, so scene changes reach them with the next BuildNavMesh. RemoveData
 * drops the mesh and the patches, after which queries fail until another build.
 */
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

// Defaulted here because `mesh_` and `patches_` hold types the header only forward-declares;
// destroying them needs the full definitions.
NavMeshSurface::NavMeshSurface() = default;
NavMeshSurface::~NavMeshSurface() = default;

namespace {

constexpr Vector3 kPathReach{0.25f, 0.5f, 0.25f};
// The y of a unit normal is the cosine of its tilt from straight up, so a smaller y is a steeper
// plane: 45 degrees gives about 0.71.
const float kWalkableNormalY = std::cos(detail::NavMeshAgent{}.maxSlope * Mathf::Deg2Rad);

std::uint64_t InputHash(const std::vector<detail::WalkablePatch>& patches) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes
    auto mix = [&h](const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const detail::WalkablePatch& patch : patches) {
        const size_t n = patch.outline.size();
        // The corner count goes in first, so moving a corner from one outline to the next changes
        // the hashed bytes.
        mix(&n, sizeof n);
        mix(&patch.height, sizeof patch.height);
        mix(patch.outline.data(), n * sizeof(Vector2));
    }
    return h;
}

}  // namespace

void NavMeshSurface::BuildNavMesh() {
    const Transform* self = transform();
    // World-space box around the rotated volume; half extents are size times scale over two, so
    // size 10 at scale 2 reaches 10 each way.
    const Bounds volume = detail::BoundsBox(self->TransformPoint(center), self->rotation(),
                                            Vector3::Scale(size, self->lossyScale()) * 0.5f);
    sourceCount_ = 0;
    sourceBounds_ = Bounds{};
    size_t used = 0;
    // Patches are reused from build to build, so a rebuild allocates only when the room grew.
    auto next = [this, &used]() -> detail::WalkablePatch& {
        if (used == patches_.size()) patches_.emplace_back();
        // The reference holds until the following call, which may grow the vector and move its
        // elements.
        detail::WalkablePatch& p = patches_[used++];
        p.outline.clear();
        return p;
    };
    // The world's list is unordered; the patches' order (and their hash) follows the enable order.
    const std::vector<Collider*>& enabled = world().Service<PhysicsWorld>().colliders();
    // Sorted as a copy, since each collider's index_ refers to its slot in the world's own list.
    std::vector<const Collider*> colliders(enabled.begin(), enabled.end());
    std::sort(colliders.begin(), colliders.end(),
              [](const Collider* a, const Collider* b) { return a->enableOrder() < b->enableOrder(); });
    for (const Collider* c : colliders) {
        if (c->isTrigger) continue;
        const int layer = c->layer();
        // The range test comes first because shifting by a negative count or by 32 is undefined.
        if (layer < 0 || layer >= 32 || (static_cast<unsigned>(layerMask) & (1u << layer)) == 0) continue;
        if (collectObjects == CollectObjects::Children && !c->transform()->IsChildOf(*self)) continue;
        const Bounds b = c->bounds();
        if (collectObjects == CollectObjects::Volume && !b.Intersects(volume)) continue;
        // The first source replaces the zero bounds; encapsulating into them would pull in the
        // origin, turning a box at x 5 to 6 into 0 to 6. Colliders that aren't boxes count here
        // too, though they add no patch.
        if (sourceCount_++ == 0) {
            sourceBounds_ = b;
        } else {
            sourceBounds_.Encapsulate(b);
        }
        if (dynamic_cast<const BoxCollider*>(c)) {
            // The top of the box: what can be walked on.
            const Vector3 lo = b.Min(), hi = b.Max();
            // Taken from the world bounds, so a rotated box gives its enclosing rectangle at its
            // highest point. The corners run around the edge, as an outline needs.
            detail::WalkablePatch& top = next();
            for (const Vector2 corner :
                 {Vector2{lo.x, lo.z}, Vector2{hi.x, lo.z}, Vector2{hi.x, hi.z}, Vector2{lo.x, hi.z}})
                top.outline.push_back(corner);
            top.height = hi.y;
        }
    }
    // Planes add patches but don't enter `sourceCount_` or `sourceBounds_`.
    for (const TrackedPlane* plane : world().FindObjectsOfType<TrackedPlane>()) {
        if (plane->boundary.size() < 3) continue;
        const int layer = plane->gameObject()->layer();
        if (layer < 0 || layer >= 32 || (static_cast<unsigned>(layerMask) & (1u << layer)) == 0) continue;
        if (collectObjects == CollectObjects::Children && !plane->transform()->IsChildOf(*self)) continue;
        // Walls and other steep planes can never be walked on.
        if (plane->normal().y < kWalkableNormalY) continue;
        const std::vector<Vector3> corners = plane->WorldBoundary();
        if (collectObjects == CollectObjects::Volume) {
            // Starts as a zero-size box on a corner, so that it grows around the plane alone.
            Bounds b{corners.front(), Vector3::Zero()};
            for (const Vector3& p : corners) b.Encapsulate(p);
            if (!b.Intersects(volume)) continue;
        }
        // Seen from above, at its mean height (a level plane's own).
        detail::WalkablePatch& patch = next();
        float height = 0;
        for (const Vector3& p : corners) {
            patch.outline.push_back({p.x, p.z});
            height += p.y;
        }
        // Corners at heights 0, 0, 0.1 and 0.1 give a flat patch at 0.05.
        patch.height = height / float(corners.size());
    }
    // Drops patches left from a larger earlier build before they can reach the hash or the mesh.
    patches_.resize(used);
    // The same walkable input gives the same mesh: a rebuild after, say, a wall grew costs only the walk.
    const std::uint64_t input = InputHash(patches_);
    // `hasData_` is tested as well because RemoveData leaves `builtInput_` in place; by the hash
    // alone, an unchanged room would get no mesh after a removal.
    if (!hasData_ || input != builtInput_)
        mesh_ = detail::NavMeshData::Build(patches_, detail::NavMeshAgent{});
    builtInput_ = input;
    hasData_ = true;
    // Counts calls, including those that kept the old mesh.
    ++buildCount_;
    lastBuildFrame_ = world().time().frameCount;
}

bool NavMeshSurface::CalculatePath(const Vector3& from, const Vector3& to,
                                   std::vector<Vector3>& corners) const {
    corners.clear();
    return mesh_ && mesh_->FindPath(from, to, corners, kPathReach);
}

bool NavMeshSurface::SamplePosition(const Vector3& point, Vector3& onMesh, float maxDistance) const {
    // The search covers a box, whose corners lie beyond maxDistance, so the true distance is
    // checked afterwards. With maxDistance 1, a point offset by (0.8, 0.8, 0) is inside the box
    // but about 1.13 away and is refused. Use `onMesh` only on true, as a refused point may
    // already be in it.
    return mesh_ && maxDistance > 0 &&
           mesh_->NearestPoint(point, Vector3{maxDistance, maxDistance, maxDistance}, onMesh) &&
           Vector3::Distance(point, onMesh) <= maxDistance;
}

int NavMeshSurface::sourcePatchCount() const {
    return int(patches_.size());
}

int NavMeshSurface::polygonCount() const {
    return mesh_ ? mesh_->polygonCount() : 0;
}

// The build count and last build frame survive, as a record of past builds.
void NavMeshSurface::RemoveData() {
    mesh_.reset();
    patches_.clear();
    hasData_ = false;
    sourceCount_ = 0;
    sourceBounds_ = Bounds{};
}

}  // namespace engine

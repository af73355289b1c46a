#include "engine/physics/detail/NavMeshBuild.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <cmath>
#include <cstring>

namespace engine::detail {

namespace {

constexpr unsigned short kWalkableFlag = 1;
constexpr int kMaxVertsPerPoly = 6;
constexpr int kMaxPathPolys = 256;

struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct NavMeshDeleter {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};

float Area2(const Vector2& a, const Vector2& b, const Vector2& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

bool InTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
    return Area2(a, b, p) >= 0 && Area2(b, c, p) >= 0 && Area2(c, a, p) >= 0;
}

}  // namespace

struct NavMeshData::Detour {
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
    dtQueryFilter filter;
};

NavMeshData::~NavMeshData() = default;

void TriangulatePolygon(const std::vector<Vector2>& polygon, std::vector<int>& triangles) {
    const int n = int(polygon.size());
    if (n < 3) return;
    float area = 0;
    for (int i = 0, j = n - 1; i < n; j = i++)
        area += polygon[j].x * polygon[i].y - polygon[i].x * polygon[j].y;
    std::vector<int> ring(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ring[size_t(i)] = area >= 0 ? i : n - 1 - i;  // counter-clockwise
    // Ear clipping; a ring that has no ear left (a self-intersecting boundary) is closed with a fan.
    int guard = 2 * n;
    while (ring.size() > 3 && guard-- > 0) {
        const size_t m = ring.size();
        bool clipped = false;
        for (size_t i = 0; i < m; ++i) {
            const int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
            const Vector2 &pa = polygon[size_t(a)], &pb = polygon[size_t(b)], &pc = polygon[size_t(c)];
            if (Area2(pa, pb, pc) <= 0) continue;
            bool empty = true;
            for (int k : ring) {
                if (k == a || k == b || k == c) continue;
                if (InTriangle(polygon[size_t(k)], pa, pb, pc)) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            triangles.insert(triangles.end(), {a, b, c});
            ring.erase(ring.begin() + std::ptrdiff_t(i));
            clipped = true;
            break;
        }
        if (!clipped) break;
    }
    for (size_t i = 1; i + 1 < ring.size(); ++i)
        triangles.insert(triangles.end(), {ring[0], ring[i], ring[i + 1]});
}

std::unique_ptr<NavMeshData> NavMeshData::Build(const std::vector<Vector3>& vertices,
                                                const std::vector<int>& triangles,
                                                const NavMeshAgent& agent) {
    const int nv = int(vertices.size());
    const int nt = int(triangles.size() / 3);
    if (nv < 3 || nt < 1) return nullptr;
    const float* verts = &vertices[0].x;
    static_assert(sizeof(Vector3) == 3 * sizeof(float), "vertices are read as packed floats");

    rcConfig cfg{};
    cfg.cs = agent.cellSize;
    cfg.ch = agent.cellHeight;
    cfg.walkableSlopeAngle = agent.maxSlope;
    cfg.walkableHeight = int(std::ceil(agent.height / cfg.ch));
    cfg.walkableClimb = int(std::floor(agent.climb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(agent.radius / cfg.cs));
    cfg.maxEdgeLen = int(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 4;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = kMaxVertsPerPoly;
    rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
    cfg.bmax[1] += agent.height;  // room above the highest surface
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    if (cfg.width <= 0 || cfg.height <= 0 || cfg.width > 4096 || cfg.height > 4096) return nullptr;

    rcContext ctx(false);
    std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return nullptr;
    std::vector<unsigned char> areas(size_t(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, triangles.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nv, triangles.data(), areas.data(), nt, *solid, cfg.walkableClimb))
        return nullptr;
    // The sources are flat patches with nothing hanging over them, so there are no steps or ledges to
    // filter (the erosion below keeps paths off the edges); only spans without headroom go.
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return nullptr;
    solid.reset();
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return nullptr;
    // Monotone partitioning: no distance field, fast enough to rebuild whenever the planes change.
    if (!rcBuildRegionsMonotone(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return nullptr;

    std::unique_ptr<rcContourSet, ContourDeleter> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
        return nullptr;
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh)) return nullptr;
    if (pmesh->npolys == 0) return nullptr;
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;

    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof params);
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    // No detail mesh: the planes are flat, and Detour makes one from the polygons themselves.
    params.walkableHeight = agent.height;
    params.walkableRadius = agent.radius;
    params.walkableClimb = agent.climb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* navData = nullptr;
    int navDataSize = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navDataSize)) return nullptr;

    auto detour = std::make_unique<Detour>();
    detour->mesh.reset(dtAllocNavMesh());
    if (!detour->mesh || dtStatusFailed(detour->mesh->init(navData, navDataSize, DT_TILE_FREE_DATA))) {
        dtFree(navData);
        return nullptr;
    }
    detour->query.reset(dtAllocNavMeshQuery());
    if (!detour->query || dtStatusFailed(detour->query->init(detour->mesh.get(), 2048))) return nullptr;
    detour->filter.setIncludeFlags(kWalkableFlag);
    detour->filter.setExcludeFlags(0);

    auto data = std::unique_ptr<NavMeshData>(new NavMeshData());
    data->polygons_ = pmesh->npolys;
    data->detour_ = std::move(detour);
    return data;
}

bool NavMeshData::NearestPoint(const Vector3& point, const Vector3& reach, Vector3& onMesh) const {
    dtPolyRef ref = 0;
    float nearest[3];
    const float p[3] = {point.x, point.y, point.z};
    const float ext[3] = {reach.x, reach.y, reach.z};
    if (dtStatusFailed(detour_->query->findNearestPoly(p, ext, &detour_->filter, &ref, nearest)) || ref == 0)
        return false;
    onMesh = Vector3{nearest[0], nearest[1], nearest[2]};
    return true;
}

bool NavMeshData::FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners,
                           const Vector3& reach) const {
    corners.clear();
    dtNavMeshQuery& q = *detour_->query;
    const float ext[3] = {reach.x, reach.y, reach.z};
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(q.findNearestPoly(a, ext, &detour_->filter, &startRef, start)) || startRef == 0)
        return false;
    if (dtStatusFailed(q.findNearestPoly(b, ext, &detour_->filter, &endRef, end)) || endRef == 0)
        return false;
    dtPolyRef path[kMaxPathPolys];
    int count = 0;
    if (dtStatusFailed(
            q.findPath(startRef, endRef, start, end, &detour_->filter, path, &count, kMaxPathPolys)) ||
        count == 0 || path[count - 1] != endRef)
        return false;  // no path, or only part of one
    float straight[kMaxPathPolys * 3];
    int straightCount = 0;
    if (dtStatusFailed(q.findStraightPath(start, end, path, count, straight, nullptr, nullptr, &straightCount,
                                          kMaxPathPolys)))
        return false;
    for (int i = 0; i < straightCount; ++i)
        corners.push_back(Vector3{straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]});
    return !corners.empty();
}

}  // namespace engine::detail

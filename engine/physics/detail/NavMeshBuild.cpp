#include "engine/physics/detail/NavMeshBuild.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace engine::detail {

namespace {

namespace cl = ClipperLib;

constexpr unsigned short kWalkableFlag = 1;
constexpr int kMaxVertsPerPoly = 6;
constexpr unsigned short kNoIndex = 0xffff;  // an unused vertex slot, or an edge with no neighbour
constexpr int kMaxPathPolys = 256;
// Detour keeps a vertex as 16-bit steps from the mesh's lowest corner; a wider room gets coarser steps.
constexpr double kMaxSteps = 60000;
// Walkable pieces smaller than this (m²) once the edges are taken off are slivers, and go.
constexpr double kMinPieceArea = 0.04;

struct NavMeshDeleter {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};

bool Finite(const WalkablePatch& patch) {
    if (patch.outline.size() < 3 || !std::isfinite(patch.height)) return false;
    return std::all_of(patch.outline.begin(), patch.outline.end(),
                       [](const Vector2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Twice the signed area of a, b, c in grid steps: positive when they turn counter-clockwise. Exact.
std::int64_t Cross(const cl::IntPoint& a, const cl::IntPoint& b, const cl::IntPoint& c) {
    return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
}

bool Same(const cl::IntPoint& a, const cl::IntPoint& b) {
    return a.X == b.X && a.Y == b.Y;
}

// A walkable piece of one level in grid steps: a counter-clockwise outline, its clockwise holes, and the
// level's height step.
struct Piece {
    cl::Path outline;
    std::vector<const cl::Path*> holes;
    int height = 0;
};

void KeepGround(const cl::PolyNode& outer, double minArea, int height, std::vector<Piece>& pieces) {
    if (std::abs(cl::Area(outer.Contour)) < minArea) return;  // what lies in its holes is smaller still
    Piece piece{outer.Contour, {}, height};
    for (const cl::PolyNode* hole : outer.Childs) {
        if (hole->Contour.size() >= 3) piece.holes.push_back(&hole->Contour);
        for (const cl::PolyNode* island : hole->Childs) KeepGround(*island, minArea, height, pieces);
    }
    pieces.push_back(std::move(piece));
}

// Joins each hole to the outline by a two-way cut from the hole's leftmost vertex to the nearest outline
// vertex it can see, leftmost holes first, so that the piece is one ring (touching itself along the cuts).
void BridgeHoles(Piece& piece) {
    std::vector<const cl::Path*>& holes = piece.holes;
    auto leftmost = [](const cl::Path& path) {
        return size_t(std::min_element(path.begin(), path.end(),
                                       [](const cl::IntPoint& a, const cl::IntPoint& b) {
                                           return a.X < b.X || (a.X == b.X && a.Y < b.Y);
                                       }) -
                      path.begin());
    };
    std::sort(holes.begin(), holes.end(), [&](const cl::Path* a, const cl::Path* b) {
        return (*a)[leftmost(*a)].X < (*b)[leftmost(*b)].X;
    });
    cl::Path& ring = piece.outline;
    std::vector<size_t> order;
    for (size_t h = 0; h < holes.size(); ++h) {
        const cl::Path& hole = *holes[h];
        const size_t start = leftmost(hole);
        const cl::IntPoint from = hole[start];
        // A cut that crosses no edge of the ring or of a hole still to come lies inside the piece.
        auto crosses = [&](const cl::IntPoint& a, const cl::IntPoint& b, const cl::Path& path) {
            for (size_t i = 0, n = path.size(); i < n; ++i) {
                const cl::IntPoint& c = path[i];
                const cl::IntPoint& d = path[(i + 1) % n];
                if (Same(c, a) || Same(c, b) || Same(d, a) || Same(d, b)) continue;
                const std::int64_t d1 = Cross(a, b, c), d2 = Cross(a, b, d);
                const std::int64_t d3 = Cross(c, d, a), d4 = Cross(c, d, b);
                if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
                    return true;
                if ((d1 == 0 && d2 == 0) || (d3 == 0 && d4 == 0)) continue;  // parallel, no crossing
                // Touching a vertex of the other segment counts as crossing: a cut passing through one
                // would leave the ring touching itself there.
                auto on = [](const cl::IntPoint& p, const cl::IntPoint& s, const cl::IntPoint& t) {
                    return std::min(s.X, t.X) <= p.X && p.X <= std::max(s.X, t.X) &&
                           std::min(s.Y, t.Y) <= p.Y && p.Y <= std::max(s.Y, t.Y);
                };
                if ((d1 == 0 && on(c, a, b)) || (d2 == 0 && on(d, a, b))) return true;
            }
            return false;
        };
        order.resize(ring.size());
        for (size_t i = 0; i < ring.size(); ++i) order[i] = i;
        auto distance = [&](size_t i) {
            const std::int64_t dx = ring[i].X - from.X, dy = ring[i].Y - from.Y;
            return dx * dx + dy * dy;
        };
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distance(a) < distance(b); });
        size_t to = order.front();  // when nothing is clear (degenerate input), the nearest
        for (size_t candidate : order) {
            const cl::IntPoint& v = ring[candidate];
            // The cut must leave the ring's vertex into the piece: within its interior angle.
            const cl::IntPoint& prev = ring[(candidate + ring.size() - 1) % ring.size()];
            const cl::IntPoint& next = ring[(candidate + 1) % ring.size()];
            const bool convex = Cross(prev, v, next) >= 0;
            const bool inside = convex ? Cross(prev, v, from) > 0 && Cross(v, next, from) > 0
                                       : !(Cross(prev, v, from) <= 0 && Cross(v, next, from) <= 0);
            if (!inside || crosses(from, v, ring)) continue;
            bool blocked = false;
            for (size_t k = h; k < holes.size() && !blocked; ++k) blocked = crosses(from, v, *holes[k]);
            if (blocked) continue;
            to = candidate;
            break;
        }
        // ring: ..., v, [hole from its leftmost vertex round to it again], v, ...
        cl::Path spliced;
        spliced.reserve(ring.size() + hole.size() + 2);
        spliced.insert(spliced.end(), ring.begin(), ring.begin() + std::ptrdiff_t(to) + 1);
        for (size_t i = 0; i <= hole.size(); ++i) spliced.push_back(hole[(start + i) % hole.size()]);
        spliced.insert(spliced.end(), ring.begin() + std::ptrdiff_t(to), ring.end());
        ring.swap(spliced);
    }
    holes.clear();
}

// Buffers reused by every piece of a build.
struct Scratch {
    struct Edge {
        std::uint64_t key;  // (from, to) as its polygon runs
        int poly;
    };
    struct Diagonal {
        std::int64_t length;
        int a, b, t1, t2;
    };
    struct Poly {
        int v[kMaxVertsPerPoly];
        int n = 0;
    };
    std::vector<int> next, prev, triangles, vertexOf, owner, index;
    std::vector<size_t> byPosition;
    std::vector<Poly> polys;
    std::vector<Edge> edges;
    std::vector<Diagonal> diagonals;
};

std::uint64_t EdgeKey(int from, int to) {
    return std::uint64_t(std::uint32_t(from)) << 32 | std::uint32_t(to);
}

const Scratch::Edge* FindEdge(const std::vector<Scratch::Edge>& sorted, std::uint64_t key) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                               [](const Scratch::Edge& e, std::uint64_t k) { return e.key < k; });
    return it != sorted.end() && it->key == key ? &*it : nullptr;
}

// Triangles of a counter-clockwise ring (which may touch itself along hole cuts), as indices into it, by
// ear clipping. Corners without area are dropped; a ring with no ear left is clipped where it stands.
void Triangulate(const cl::Path& ring, Scratch& s) {
    const int n = int(ring.size());
    s.triangles.clear();
    s.next.resize(size_t(n));
    s.prev.resize(size_t(n));
    for (int i = 0; i < n; ++i) s.next[size_t(i)] = (i + 1) % n, s.prev[size_t(i)] = (i + n - 1) % n;
    auto isEar = [&](int b) {
        const int a = s.prev[size_t(b)], c = s.next[size_t(b)];
        const cl::IntPoint &pa = ring[size_t(a)], &pb = ring[size_t(b)], &pc = ring[size_t(c)];
        if (Cross(pa, pb, pc) <= 0) return false;
        for (int k = s.next[size_t(c)]; k != a; k = s.next[size_t(k)]) {
            const cl::IntPoint& p = ring[size_t(k)];
            if (Same(p, pa) || Same(p, pb) || Same(p, pc)) continue;
            if (Cross(pa, pb, p) >= 0 && Cross(pb, pc, p) >= 0 && Cross(pc, pa, p) >= 0) return false;
        }
        return true;
    };
    int left = n, at = 0, sinceClip = 0;
    while (left > 3) {
        const int a = s.prev[size_t(at)], c = s.next[size_t(at)];
        const bool flat = Cross(ring[size_t(a)], ring[size_t(at)], ring[size_t(c)]) == 0;
        if (flat || sinceClip > left || isEar(at)) {
            if (!flat) s.triangles.insert(s.triangles.end(), {a, at, c});
            s.next[size_t(a)] = c, s.prev[size_t(c)] = a;
            --left;
            sinceClip = 0;
            at = a;  // the corner before may have become an ear
        } else {
            at = c;
            ++sinceClip;
        }
    }
    const int a = s.prev[size_t(at)], c = s.next[size_t(at)];
    if (Cross(ring[size_t(a)], ring[size_t(at)], ring[size_t(c)]) != 0)
        s.triangles.insert(s.triangles.end(), {a, at, c});
}

// Detour's polygon mesh: vertices as (x, y, z) steps, and per polygon kMaxVertsPerPoly vertex slots then as
// many neighbour slots, vertices in Detour's order (clockwise seen from above).
struct PolyMesh {
    std::vector<unsigned short> verts;
    std::vector<unsigned short> polys;
    int count = 0;
};

// Adds one piece: its triangles merged into convex polygons of at most six vertices (along the longest
// shared edges first), with their neighbours across shared edges.
bool AddPiece(const Piece& piece, PolyMesh& mesh, Scratch& s) {
    const cl::Path& ring = piece.outline;
    Triangulate(ring, s);
    if (s.triangles.empty()) return true;
    // One vertex for each position: the two sides of a hole cut become one edge inside the piece.
    s.vertexOf.resize(ring.size());
    s.byPosition.resize(ring.size());
    for (size_t i = 0; i < ring.size(); ++i) s.byPosition[i] = i;
    std::sort(s.byPosition.begin(), s.byPosition.end(), [&](size_t a, size_t b) {
        return ring[a].X < ring[b].X || (ring[a].X == ring[b].X && ring[a].Y < ring[b].Y);
    });
    const int base = int(mesh.verts.size() / 3);
    int unique = 0;
    for (size_t k = 0; k < s.byPosition.size(); ++k) {
        const size_t i = s.byPosition[k];
        if (k > 0 && Same(ring[i], ring[s.byPosition[k - 1]])) {
            s.vertexOf[i] = s.vertexOf[s.byPosition[k - 1]];
            continue;
        }
        s.vertexOf[i] = base + unique++;
        mesh.verts.insert(mesh.verts.end(),
                          {static_cast<unsigned short>(ring[i].X), static_cast<unsigned short>(piece.height),
                           static_cast<unsigned short>(ring[i].Y)});
    }
    if (mesh.verts.size() / 3 >= kNoIndex) return false;
    auto point = [&](int v) {
        return cl::IntPoint{mesh.verts[size_t(v) * 3], mesh.verts[size_t(v) * 3 + 2]};
    };

    // Triangles to polygons (counter-clockwise), merged along their shared edges, the longest first.
    const size_t tris = s.triangles.size() / 3;
    s.polys.resize(tris);
    s.owner.resize(tris);
    s.edges.clear();
    for (size_t t = 0; t < tris; ++t) {
        s.owner[t] = int(t);
        Scratch::Poly& poly = s.polys[t];
        poly.n = 3;
        for (size_t j = 0; j < 3; ++j) poly.v[j] = s.vertexOf[size_t(s.triangles[3 * t + j])];
        for (size_t j = 0; j < 3; ++j) s.edges.push_back({EdgeKey(poly.v[j], poly.v[(j + 1) % 3]), int(t)});
    }
    std::sort(s.edges.begin(), s.edges.end(),
              [](const Scratch::Edge& a, const Scratch::Edge& b) { return a.key < b.key; });
    s.diagonals.clear();
    for (const Scratch::Edge& e : s.edges) {
        const int a = int(e.key >> 32), b = int(e.key & 0xffffffffu);
        if (a > b) continue;  // each shared edge once
        const Scratch::Edge* other = FindEdge(s.edges, EdgeKey(b, a));
        if (!other) continue;
        const cl::IntPoint pa = point(a), pb = point(b);
        const std::int64_t dx = pa.X - pb.X, dy = pa.Y - pb.Y;
        s.diagonals.push_back({dx * dx + dy * dy, a, b, e.poly, other->poly});
    }
    std::sort(s.diagonals.begin(), s.diagonals.end(),
              [](const Scratch::Diagonal& x, const Scratch::Diagonal& y) { return x.length > y.length; });
    auto root = [&](int t) {
        while (s.owner[size_t(t)] != t) t = s.owner[size_t(t)] = s.owner[size_t(s.owner[size_t(t)])];
        return t;
    };
    for (const Scratch::Diagonal& d : s.diagonals) {
        const int ra = root(d.t1), rb = root(d.t2);
        if (ra == rb) continue;
        Scratch::Poly &A = s.polys[size_t(ra)], &B = s.polys[size_t(rb)];
        if (A.n + B.n - 2 > kMaxVertsPerPoly) continue;
        // A runs ... a, b ... and B ... b, a ...: merged, A from b round to a, then B after a up to before b.
        int ia = 0, ib = 0;
        while (ia < A.n && A.v[ia] != d.a) ++ia;
        while (ib < B.n && B.v[ib] != d.b) ++ib;
        if (ia == A.n || ib == B.n || A.v[(ia + 1) % A.n] != d.b || B.v[(ib + 1) % B.n] != d.a) continue;
        Scratch::Poly merged;
        for (int k = 1; k <= A.n; ++k) merged.v[merged.n++] = A.v[(ia + k) % A.n];
        for (int k = 2; k < B.n; ++k) merged.v[merged.n++] = B.v[(ib + k) % B.n];
        bool convex = true;
        for (int k = 0; k < merged.n && convex; ++k) {
            convex = Cross(point(merged.v[(k + merged.n - 1) % merged.n]), point(merged.v[k]),
                           point(merged.v[(k + 1) % merged.n])) > 0;
        }
        if (!convex) continue;
        A = merged;
        B.n = 0;
        s.owner[size_t(rb)] = ra;
    }

    // The polygons in Detour's order, each edge's neighbour the polygon that runs it the other way.
    s.index.assign(tris, -1);
    s.edges.clear();
    for (size_t t = 0; t < tris; ++t) {
        const Scratch::Poly& poly = s.polys[t];
        if (s.owner[t] != int(t) || poly.n < 3) continue;
        s.index[t] = mesh.count++;
        for (int j = 0; j < poly.n; ++j)
            s.edges.push_back({EdgeKey(poly.v[j], poly.v[(j + 1) % poly.n]), s.index[t]});
    }
    if (mesh.count >= 0x8000) return false;  // Detour tells a neighbour from a border by the top bit
    std::sort(s.edges.begin(), s.edges.end(),
              [](const Scratch::Edge& a, const Scratch::Edge& b) { return a.key < b.key; });
    for (size_t t = 0; t < tris; ++t) {
        if (s.index[t] < 0) continue;
        const Scratch::Poly& poly = s.polys[t];
        const size_t at = mesh.polys.size();
        mesh.polys.resize(at + 2 * kMaxVertsPerPoly, kNoIndex);
        for (int j = 0; j < poly.n; ++j) {
            // Walked backwards: Detour's edge j runs a -> b, which this polygon runs b -> a.
            const int a = poly.v[poly.n - 1 - j], b = poly.v[(2 * poly.n - 2 - j) % poly.n];
            mesh.polys[at + size_t(j)] = static_cast<unsigned short>(a);
            const Scratch::Edge* other = FindEdge(s.edges, EdgeKey(a, b));
            if (other && other->poly != s.index[t]) {
                mesh.polys[at + kMaxVertsPerPoly + size_t(j)] = static_cast<unsigned short>(other->poly);
            }
        }
    }
    return true;
}

// Whether a ring is convex (and simple): it turns one way only and goes left and right once each.
bool Convex(const cl::Path& ring) {
    const size_t n = ring.size();
    int turn = 0, flips = 0, lastDx = 0;
    for (size_t i = 0; i < n; ++i) {
        const cl::IntPoint &a = ring[i], &b = ring[(i + 1) % n], &c = ring[(i + 2) % n];
        const std::int64_t cross = Cross(a, b, c);
        const int sign = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (sign != 0) {
            if (turn != 0 && sign != turn) return false;
            turn = sign;
        }
        const int dx = b.X > a.X ? 1 : b.X < a.X ? -1 : 0;
        if (dx != 0) {
            if (lastDx != 0 && dx != lastDx) ++flips;
            lastDx = dx;
        }
    }
    // The count misses the flip between the last run and the first when they differ; either way a
    // convex ring has at most two.
    return turn != 0 && flips <= 2;
}

// A convex patch that nothing overlaps, kept off its edges by the agent's radius: the intersection of its
// edges' half-planes moved inwards (exact, no polygon clipping needed).
void ErodeConvex(const cl::Path& ring, double inset, double minArea, int height, std::vector<Piece>& pieces) {
    const bool ccw = cl::Orientation(ring);
    std::vector<std::pair<double, double>> poly, clipped;
    for (const cl::IntPoint& p : ring) poly.emplace_back(double(p.X), double(p.Y));
    if (!ccw) std::reverse(poly.begin(), poly.end());
    const std::vector<std::pair<double, double>> edges = poly;
    for (size_t e = 0; e < edges.size() && poly.size() >= 3; ++e) {
        const double ax = edges[e].first, ay = edges[e].second;
        const double bx = edges[(e + 1) % edges.size()].first, by = edges[(e + 1) % edges.size()].second;
        const double len = std::hypot(bx - ax, by - ay);
        if (len == 0) continue;
        const double nx = -(by - ay) / len, ny = (bx - ax) / len;  // towards the inside
        auto depth = [&](const std::pair<double, double>& p) {
            return (p.first - ax) * nx + (p.second - ay) * ny - inset;
        };
        clipped.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& p = poly[i];
            const auto& q = poly[(i + 1) % poly.size()];
            const double dp = depth(p), dq = depth(q);
            if (dp >= 0) clipped.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                const double t = dp / (dp - dq);
                clipped.emplace_back(p.first + t * (q.first - p.first), p.second + t * (q.second - p.second));
            }
        }
        poly.swap(clipped);
    }
    Piece piece{{}, {}, height};
    for (const auto& [x, y] : poly) {
        const cl::IntPoint p{cl::cInt(std::llround(x)), cl::cInt(std::llround(y))};
        if (piece.outline.empty() || !Same(piece.outline.back(), p)) piece.outline.push_back(p);
    }
    while (piece.outline.size() > 1 && Same(piece.outline.front(), piece.outline.back()))
        piece.outline.pop_back();
    if (piece.outline.size() >= 3 && cl::Area(piece.outline) >= minArea) pieces.push_back(std::move(piece));
}

struct Box {
    cl::cInt x0, y0, x1, y1;
    bool Meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

Box BoxOf(const cl::Path& path) {
    Box b{path.front().X, path.front().Y, path.front().X, path.front().Y};
    for (const cl::IntPoint& p : path) {
        b.x0 = std::min(b.x0, p.X), b.x1 = std::max(b.x1, p.X);
        b.y0 = std::min(b.y0, p.Y), b.y1 = std::max(b.y1, p.Y);
    }
    return b;
}

// Level by level, lowest first: a level is every patch within a step's climb of its lowest one. A convex
// patch that no other patch of its level or overhead reaches is eroded on its own; the others of the level
// are merged, cut under low patches overhead and eroded with Clipper.
void WalkablePieces(const std::vector<const WalkablePatch*>& sorted, const std::vector<cl::Path>& outlines,
                    const NavMeshAgent& agent, float bottom, double step, double stepY,
                    std::vector<std::unique_ptr<cl::PolyTree>>& trees, std::vector<Piece>& pieces) {
    const double minArea = kMinPieceArea / (step * step);
    const double inset = double(agent.radius) / step;
    std::vector<Box> boxes(outlines.size());
    for (size_t i = 0; i < outlines.size(); ++i) boxes[i] = BoxOf(outlines[i]);
    size_t level = 0;
    for (size_t first = 0, last = 0; first < sorted.size(); first = last, ++level) {
        while (last < sorted.size() && sorted[last]->height - sorted[first]->height <= agent.climb) ++last;
        const float height = sorted[last - 1]->height;
        size_t overheadEnd = last;  // patches overhead with less headroom than the agent needs
        while (overheadEnd < sorted.size() && sorted[overheadEnd]->height - height < agent.height)
            ++overheadEnd;
        auto overhead = [&](size_t j) { return sorted[j]->height - height > agent.climb; };
        const int y = int(std::lround((double(height) - bottom) / stepY));
        cl::Clipper merge;
        bool merging = false;
        for (size_t i = first; i < last; ++i) {
            bool alone = Convex(outlines[i]);
            for (size_t j = first; j < overheadEnd && alone; ++j) {
                if (j != i && (j < last || overhead(j))) alone = !boxes[i].Meets(boxes[j]);
            }
            if (alone) {
                ErodeConvex(outlines[i], inset, minArea, y, pieces);
            } else {
                merge.AddPath(outlines[i], cl::ptSubject, true);
                merging = true;
            }
        }
        if (!merging) continue;
        for (size_t j = last; j < overheadEnd; ++j) {
            if (overhead(j)) merge.AddPath(outlines[j], cl::ptClip, true);
        }
        cl::Paths ground;
        merge.Execute(cl::ctDifference, ground, cl::pftNonZero, cl::pftNonZero);
        // Keep the agent's radius off every edge (mitred corners keep at least that much).
        cl::ClipperOffset erode;
        erode.AddPaths(ground, cl::jtMiter, cl::etClosedPolygon);
        trees.push_back(std::make_unique<cl::PolyTree>());
        erode.Execute(*trees.back(), -inset);
        for (const cl::PolyNode* outer : trees.back()->Childs) KeepGround(*outer, minArea, y, pieces);
    }
}

}  // namespace

struct NavMeshData::Detour {
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
    dtQueryFilter filter;
};

NavMeshData::~NavMeshData() = default;

std::unique_ptr<NavMeshData> NavMeshData::Build(const std::vector<WalkablePatch>& patches,
                                                const NavMeshAgent& agent) {
    std::vector<const WalkablePatch*> sorted;
    sorted.reserve(patches.size());
    for (const WalkablePatch& p : patches) {
        if (Finite(p)) sorted.push_back(&p);
    }
    if (sorted.empty()) return nullptr;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WalkablePatch* a, const WalkablePatch* b) { return a->height < b->height; });

    float lo[3] = {sorted.front()->outline.front().x, sorted.front()->height,
                   sorted.front()->outline.front().y};
    float hi[3] = {lo[0], sorted.back()->height + agent.height, lo[2]};  // room above the highest patch
    for (const WalkablePatch* p : sorted) {
        for (const Vector2& v : p->outline) {
            lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
            lo[2] = std::min(lo[2], v.y), hi[2] = std::max(hi[2], v.y);
        }
    }
    const double step = std::max<double>(
        agent.precision, std::max<double>(double(hi[0]) - lo[0], double(hi[2]) - lo[2]) / kMaxSteps);
    const double stepY = std::max<double>(agent.precision, (double(hi[1]) - lo[1]) / kMaxSteps);
    if (!std::isfinite(step) || !std::isfinite(stepY)) return nullptr;

    std::vector<cl::Path> outlines(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        outlines[i].reserve(sorted[i]->outline.size());
        for (const Vector2& v : sorted[i]->outline) {
            outlines[i].emplace_back(cl::cInt(std::llround((double(v.x) - lo[0]) / step)),
                                     cl::cInt(std::llround((double(v.y) - lo[2]) / step)));
        }
    }

    PolyMesh mesh;
    try {
        std::vector<std::unique_ptr<cl::PolyTree>> trees;  // the pieces' holes point into them
        std::vector<Piece> pieces;
        WalkablePieces(sorted, outlines, agent, lo[1], step, stepY, trees, pieces);
        Scratch scratch;
        for (Piece& piece : pieces) {
            BridgeHoles(piece);
            if (!AddPiece(piece, mesh, scratch)) return nullptr;
        }
    } catch (const std::exception&) {
        return nullptr;  // Clipper refuses what it cannot handle by throwing
    }
    if (mesh.count == 0) return nullptr;
    std::vector<unsigned short> flags(size_t(mesh.count), kWalkableFlag);
    std::vector<unsigned char> areas(size_t(mesh.count), 0);

    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof params);
    params.verts = mesh.verts.data();
    params.vertCount = int(mesh.verts.size() / 3);
    params.polys = mesh.polys.data();
    params.polyAreas = areas.data();
    params.polyFlags = flags.data();
    params.polyCount = mesh.count;
    params.nvp = kMaxVertsPerPoly;
    // No detail mesh: the patches are flat, and Detour makes one from the polygons themselves.
    params.walkableHeight = agent.height;
    params.walkableRadius = agent.radius;
    params.walkableClimb = agent.climb;
    std::copy(lo, lo + 3, params.bmin);
    std::copy(hi, hi + 3, params.bmax);
    params.cs = float(step);
    params.ch = float(stepY);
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
    data->polygons_ = mesh.count;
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

// Reads outside text as a recorded room (the player's --ar-room file), replays what was read, and makes a
// navigation mesh from the plane boundaries the way the navigation surface does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ar/RecordedRoom.h"
#include "engine/physics/detail/NavMeshBuild.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // No pictures can be read from here: rooms naming one are refused, which is a path worth covering too.
    const auto room = engine::RecordedRoom::Parse(text, "/nonexistent-room-folder", error);
    if (!room) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    for (double t : {0.0, 0.5, 1.0, 1e3}) {
        const engine::Pose pose = room->CameraPoseAt(t);
        (void)pose;
        for (const auto& plane : room->planes()) {
            const int u = engine::RecordedRoom::UpdateAt(plane, t);
            if (u >= int(plane.updates.size())) std::abort();
        }
    }
    // Every boundary a plane takes, each a patch at its own height: overlapping, nested, crossing and
    // degenerate outlines all reach the mesh builder.
    std::vector<engine::detail::WalkablePatch> patches;
    for (const auto& plane : room->planes()) {
        for (const auto& update : plane.updates) {
            if (update.boundary.size() < 3) std::abort();
            patches.push_back({update.boundary, float(patches.size() % 4) * 0.3f});
        }
    }
    const auto mesh = engine::detail::NavMeshData::Build(patches, engine::detail::NavMeshAgent{});
    if (mesh) {
        if (mesh->polygonCount() <= 0) std::abort();  // a mesh is only made with something walkable
        const engine::Vector2 p = patches.front().outline.front();
        engine::Vector3 near;
        std::vector<engine::Vector3> corners;
        (void)mesh->NearestPoint({p.x, 0, p.y}, {1, 1, 1}, near);
        if (mesh->FindPath({p.x, 0, p.y}, {-p.x, 0.3f, -p.y}, corners, {1, 1, 1}) && corners.empty())
            std::abort();  // a path found has its corners
    }
    return 0;
}

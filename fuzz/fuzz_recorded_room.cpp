// Reads outside text as a recorded room (the player's --ar-room file), replays what was read, and cuts
// every plane boundary into triangles the way the navigation mesh does.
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
    for (const auto& plane : room->planes()) {
        for (const auto& update : plane.updates) {
            if (update.boundary.size() < 3) std::abort();
            std::vector<int> triangles;
            engine::detail::TriangulatePolygon(update.boundary, triangles);
            // Any simple or self-crossing ring of n points gives n - 2 triangles of its own points.
            if (triangles.size() != 3 * (update.boundary.size() - 2)) std::abort();
            for (int i : triangles) {
                if (i < 0 || i >= int(update.boundary.size())) std::abort();
            }
        }
    }
    return 0;
}

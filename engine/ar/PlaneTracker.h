#pragma once
// The plane manager: keeps one scene object with a TrackedPlane for every plane the device tracks,
// created as a child of this component's object when a plane is detected, moved and reshaped when the
// device updates it, destroyed when the device loses it. It follows the first AR session in the world
// (or `session`), and only while that session tracks. A plane whose object someone else destroys is
// forgotten until the device next updates it. `changeCount` goes up with every addition, update and
// removal, so users can redo work only when the planes changed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine {

class ArTrackingSession;
class RecordedRoom;
class TrackedPlane;

namespace PlaneDetection {
constexpr int kNone = 0;
constexpr int kHorizontal = 1;
constexpr int kVertical = 2;
constexpr int kAll = 3;
}  // namespace PlaneDetection

struct PlanesChanged {
    std::vector<TrackedPlane*> added, updated;
    std::vector<std::string> removed;  // trackable ids
};

class PlaneTracker : public Component {
    ENGINE_COMPONENT(PlaneTracker, Component)

public:
    static void Describe(TypeBuilder<PlaneTracker>& t);
    PlaneTracker();
    ~PlaneTracker() override;

    Ref<ArTrackingSession> session;
    int requestedDetectionMode = PlaneDetection::kAll;

    // The planes tracked now, in detection order.
    std::vector<TrackedPlane*> trackables() const;
    size_t count() const;
    TrackedPlane* GetPlane(const std::string& trackableId) const;
    std::uint64_t changeCount() const { return changes_; }

    Event<const PlanesChanged&> planesChanged;

    void Update() override;
    void OnDestroy() override;

private:
    struct Entry;
    void Sync();
    void Forget(Entry& e);

    std::vector<Entry> entries_;  // one per plane of the room, in the room's order
    std::vector<size_t> order_;   // entries with an object, in detection order
    const RecordedRoom* room_ = nullptr;
    std::uint32_t seenResets_ = 0;
    std::uint64_t changes_ = 0;
};

}  // namespace engine

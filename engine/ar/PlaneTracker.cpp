/*
 * Plays the planes of a recorded room into the scene. Update runs Sync, which takes the session's
 * tracking time, asks RecordedRoom::UpdateAt which update of a plane is in force, and makes, moves
 * or destroys objects to match. entries_ runs parallel to the room's planes, while order_ holds
 * indices into it for the accessors. Listeners get the changes of one pass in a single event.
 */
#include "engine/ar/PlaneTracker.h"

#include <algorithm>

#include "engine/ar/ArDevice.h"
#include "engine/ar/ArTrackingSession.h"
#include "engine/ar/RecordedRoom.h"
#include "engine/ar/TrackedPlane.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(PlaneTracker)

struct PlaneTracker::Entry {
    Ref<TrackedPlane> plane;
    bool hasObject = false;  // an object was made and not removed by us
    bool dropped = false;    // its object went; wait for the next update
    // Index of the update last copied to the object, -1 for none.
    int shownUpdate = -1;
};

void PlaneTracker::Describe(TypeBuilder<PlaneTracker>& t) {
    t.Field("session", &PlaneTracker::session)
        .Field("requestedDetectionMode", &PlaneTracker::requestedDetectionMode);
}

PlaneTracker::PlaneTracker() = default;
PlaneTracker::~PlaneTracker() = default;

std::vector<TrackedPlane*> PlaneTracker::trackables() const {
    std::vector<TrackedPlane*> out;
    // An object can vanish between two passes, so an index here may lead to an empty reference.
    for (size_t i : order_) {
        if (TrackedPlane* p = entries_[i].plane.get()) out.push_back(p);
    }
    return out;
}

size_t PlaneTracker::count() const {
    size_t n = 0;
    for (size_t i : order_) n += entries_[i].plane ? 1 : 0;
    return n;
}

TrackedPlane* PlaneTracker::GetPlane(const std::string& trackableId) const {
    for (size_t i : order_) {
        TrackedPlane* p = entries_[i].plane.get();
        if (p && p->trackableId == trackableId) return p;
    }
    return nullptr;
}

void PlaneTracker::Update() {
    Sync();
}

void PlaneTracker::OnDestroy() {
    for (Entry& e : entries_) Forget(e);
}

// Leaves order_ alone; the accessors skip emptied entries until Sync prunes it.
void PlaneTracker::Forget(Entry& e) {
    if (TrackedPlane* p = e.plane.get()) world().Destroy(p->gameObject());
    e = Entry{};
}

void PlaneTracker::Sync() {
    if (!session) session = world().FindObjectOfType<ArTrackingSession>();
    const RecordedRoom* room = world().Service<ArDevice>().room();
    // While the session is not tracking, the planes stay as they were and nothing is reported.
    if (!session || session->state() != ArSessionState::Tracking || !room) return;

    PlanesChanged change;
    if (room != room_ || session->resetCount() != seenResets_) {
        // The ids are gathered first because Forget empties the entries. The loop below may add
        // the same planes again, so one event can list an id as both removed and added.
        for (size_t i : order_) {
            if (entries_[i].plane) change.removed.push_back(entries_[i].plane->trackableId);
        }
        for (Entry& e : entries_) Forget(e);
        entries_.assign(room->planes().size(), Entry{});
        order_.clear();
        room_ = room;
        seenResets_ = session->resetCount();
    }

    const double t = session->trackingTime();
    bool orderChanged = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const RecordedRoom::Plane& source = room->planes()[i];
        Entry& e = entries_[i];
        const bool vertical = source.alignment == PlaneAlignment::Vertical;
        // A plane the mask excludes is handled as if it did not exist, so a changed mask takes
        // effect on the next pass. Every alignment but Vertical falls under kHorizontal.
        const bool wanted = (requestedDetectionMode &
                             (vertical ? PlaneDetection::kVertical : PlaneDetection::kHorizontal)) != 0;
        const int update = wanted ? RecordedRoom::UpdateAt(source, t) : -1;

        if (e.hasObject && !e.plane) {  // destroyed by someone else
            e.hasObject = false;
            e.dropped = true;
            orderChanged = true;
            ++changes_;
        }
        if (update < 0) {
            if (e.plane) {
                change.removed.push_back(source.id);
                Forget(e);
                orderChanged = true;
            }
            // Clearing both lets the plane come back as soon as it is wanted again, even at the
            // same update.
            e.dropped = false;
            e.shownUpdate = -1;
            continue;
        }
        // With updates at 0.2 and 5 and the object destroyed by others at 3, index 0 still equals
        // shownUpdate and dropped is set, so nothing is made until time 5 yields index 1.
        if (update == e.shownUpdate && (e.plane || e.dropped)) continue;

        const RecordedRoom::PlaneUpdate& u = source.updates[size_t(update)];
        TrackedPlane* plane = e.plane.get();
        if (!plane) {
            GameObject* go = world().CreateGameObject("TrackedPlane " + source.id, gameObject()->scene());
            go->transform()->SetParent(transform(), false);
            plane = go->AddComponent<TrackedPlane>();
            plane->trackableId = source.id;
            plane->alignment = source.alignment;
            e.plane = plane;
            e.hasObject = true;
            e.dropped = false;
            order_.push_back(i);
            change.added.push_back(plane);
        } else {
            change.updated.push_back(plane);
        }
        plane->transform()->setPosition(u.pose.position);
        plane->transform()->setRotation(u.pose.rotation);
        plane->boundary = u.boundary;
        e.shownUpdate = update;
    }
    if (orderChanged) std::erase_if(order_, [this](size_t i) { return !entries_[i].plane; });

    if (change.added.empty() && change.updated.empty() && change.removed.empty()) return;
    ++changes_;
    // Raised last, so listeners that call trackables or GetPlane see the finished state.
    planesChanged.Invoke(change);
}

}  // namespace engine

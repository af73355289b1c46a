/*
 * Turns a room's JSON into a RecordedRoom and answers what was in force at a given time. Load
 * reads the file and hands its text to Parse, which fills poses, planes and cameras in that order
 * and decodes the pictures on the way. One Reader carries the first error through all sections,
 * and a room is returned only if there was none. Parse sorts poses and plane updates by time, and
 * CameraPoseAt and UpdateAt depend on that order.
 */
#include "engine/ar/RecordedRoom.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/data/Json.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {

namespace fs = std::filesystem;
using data::Json;

// Rooms are small: a few planes with a few dozen updates, a handful of pictures.
constexpr std::size_t kMaxRoomBytes = 4 * 1024 * 1024;
// Applies to the picture file as stored, before decoding.
constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxBoundaryPoints = 256;
constexpr std::size_t kMaxFramesPerCamera = 64;

// Checks JSON values and holds the error of one Parse call. Number, Vec3 and Rotation only return
// false, so that the caller can word the message with its place in the file; ReadPose and Time
// record the message themselves.
struct Reader {
    std::string error;

    // Keeps the first message only, so the error reported is the earliest one found. The result is
    // always false, which lets a check end in "return Fail(...)".
    bool Fail(std::string text) {
        if (error.empty()) error = std::move(text);
        return false;
    }
    // Refuses text such as "5" as well as values that are not finite. out may already be written
    // when this returns false.
    bool Number(const Json& v, double& out) {
        if (!v.is_number()) return false;
        out = v.get<double>();
        return std::isfinite(out);
    }
    bool Vec3(const Json& v, Vector3& out) {
        double x, y, z;
        // The size is tested before the elements are indexed, and out is written only once all
        // three numbers are good.
        if (!v.is_array() || v.size() != 3 || !Number(v[0], x) || !Number(v[1], y) || !Number(v[2], z))
            return false;
        out = Vector3{float(x), float(y), float(z)};
        return true;
    }
    // Tries a list of three Euler angles first, then an object in which all of x, y, z and w are
    // required.
    bool Rotation(const Json& v, Quaternion& out) {
        Vector3 euler;
        if (Vec3(v, euler)) {
            out = Quaternion::Euler(euler);
            return true;
        }
        if (!v.is_object()) return false;
        double c[4];
        const char* names[4] = {"x", "y", "z", "w"};
        for (int i = 0; i < 4; ++i) {
            auto it = v.find(names[i]);
            if (it == v.end() || !Number(*it, c[i])) return false;
        }
        Quaternion q{float(c[0]), float(c[1]), float(c[2]), float(c[3])};
        // A quaternion this close to zero has no usable direction to normalize. The dot product is
        // the squared length, so the limit is a length of 1e-6.
        if (Quaternion::Dot(q, q) < 1e-12f) return false;
        out = q.Normalized();
        return true;
    }
    // Both members are optional, and a missing one leaves what the caller's pose already holds,
    // such as the identity rotation. v must be an object, which callers check first.
    bool ReadPose(const Json& v, Pose& pose, const std::string& where) {
        if (auto p = v.find("position"); p != v.end() && !Vec3(*p, pose.position))
            return Fail(where + ": \"position\" must be [x, y, z]");
        if (auto r = v.find("rotation"); r != v.end() && !Rotation(*r, pose.rotation))
            return Fail(where + ": \"rotation\" must be Euler angles or a quaternion");
        return true;
    }
    // Unlike position and rotation, the time is required: the sorting and the lookups by time rest
    // on it.
    bool Time(const Json& v, double& out, const std::string& where) {
        auto t = v.find("time");
        if (t == v.end() || !Number(*t, out) || out < 0)
            return Fail(where + ": \"time\" must be a number, 0 or more");
        return true;
    }
};

// "horizontal" is accepted as a short form of "horizontal-up". The match is exact, including case,
// and out keeps its value when the text is unknown.
bool ParseAlignment(const std::string& text, PlaneAlignment& out) {
    if (text == "horizontal-up" || text == "horizontal")
        out = PlaneAlignment::HorizontalUp;
    else if (text == "horizontal-down")
        out = PlaneAlignment::HorizontalDown;
    else if (text == "vertical")
        out = PlaneAlignment::Vertical;
    else if (text == "not-axis-aligned")
        out = PlaneAlignment::NotAxisAligned;
    else
        return false;
    return true;
}

// A picture name from the room file: a plain relative name inside the room's folder.
bool SafePictureName(const std::string& name) {
    // A null character would end the name early in system calls that take C strings, so the file
    // opened would differ from the name checked.
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const fs::path p(name);
    // On Windows "C:x.png" is not absolute but has a root name, and joining it to the folder could
    // replace the folder. The three tests together cover such forms.
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // Whole path parts are compared: "a..b.png" and "sub/a.png" pass, while "sub/../a.png" is
    // refused.
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    return true;
}

// Asks for the size before opening, so a file found to be over the limit is refused without being
// read. Messages carry the file name without its folder.
bool ReadFile(const fs::path& path, std::size_t limit, std::string& out, std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = path.filename().string() + " could not be read";
        return false;
    }
    if (size > limit) {
        error = path.filename().string() + " is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Catches a file that could not be opened. An empty file gets through as empty text.
    if (!in && !in.eof()) {
        error = path.filename().string() + " could not be read";
        return false;
    }
    out = buffer.str();
    return true;
}

}  // namespace

RecordedRoom::~RecordedRoom() = default;

std::shared_ptr<const RecordedRoom> RecordedRoom::Load(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadFile(path, kMaxRoomBytes, text, error)) return nullptr;
    std::string folder = fs::path(path).parent_path().string();
    // A bare name such as "room.json" has no parent path; its pictures are then looked for in the
    // current directory.
    if (folder.empty()) folder = ".";
    auto room = Parse(text, folder, error);
    // Parse does not know the file's name, so it is put in front here. ReadFile's messages already
    // contain it, which is why the return above adds nothing.
    if (!room) error = fs::path(path).filename().string() + ": " + error;
    return room;
}

std::shared_ptr<const RecordedRoom> RecordedRoom::Parse(std::string_view json, const std::string& folder,
                                                        std::string& error) {
    data::JsonLimits limits;
    limits.maxBytes = kMaxRoomBytes;
    // The format nests seven containers at its deepest: room, planes, plane, updates, update,
    // boundary, point.
    limits.maxDepth = 16;
    const data::JsonParseResult parsed = data::ParseJson(json, limits);
    if (!parsed.ok()) {
        error = "not JSON (" + parsed.error + ")";
        return nullptr;
    }
    const Json& doc = *parsed.value;
    if (!doc.is_object()) {
        error = "a room must be a JSON object";
        return nullptr;
    }
    auto room = std::shared_ptr<RecordedRoom>(new RecordedRoom());
    Reader r;

    if (auto f = doc.find("firstFrameSeconds"); f != doc.end()) {
        if (!r.Number(*f, room->firstFrameSeconds_) || room->firstFrameSeconds_ < 0)
            r.Fail("\"firstFrameSeconds\" must be a number, 0 or more");
    }

    if (auto poses = doc.find("pose"); poses != doc.end()) {
        if (!poses->is_array())
            r.Fail("\"pose\" must be a list");
        else {
            for (size_t i = 0; i < poses->size() && r.error.empty(); ++i) {
                const std::string where = "pose[" + std::to_string(i) + "]";
                const Json& k = (*poses)[i];
                PoseKey key;
                if (!k.is_object())
                    r.Fail(where + " must be an object");
                else if (r.Time(k, key.time, where) && r.ReadPose(k, key.pose, where))
                    room->poses_.push_back(key);
            }
        }
    }
    // Keys may stand in any order in the file. Stable sorting keeps file order among equal times,
    // so two keys at one time make a jump: the camera moves towards the first and carries on from
    // the last.
    std::stable_sort(room->poses_.begin(), room->poses_.end(),
                     [](const PoseKey& a, const PoseKey& b) { return a.time < b.time; });

    if (auto planes = doc.find("planes"); planes != doc.end()) {
        if (!planes->is_array()) r.Fail("\"planes\" must be a list");
        for (size_t i = 0; planes->is_array() && i < planes->size() && r.error.empty(); ++i) {
            const std::string where = "planes[" + std::to_string(i) + "]";
            const Json& p = (*planes)[i];
            Plane plane;
            auto id = p.is_object() ? p.find("id") : p.end();
            if (!p.is_object() || id == p.end() || !id->is_string() ||
                id->get_ref<const std::string&>().empty()) {
                r.Fail(where + " needs a text \"id\"");
                break;
            }
            plane.id = id->get<std::string>();
            // Ids must be unique because PlaneTracker reports removals by id, and its GetPlane
            // returns the first match.
            for (const Plane& other : room->planes_) {
                if (other.id == plane.id) r.Fail(where + ": the id \"" + plane.id + "\" is used twice");
            }
            if (auto a = p.find("alignment"); a != p.end()) {
                if (!a->is_string() || !ParseAlignment(a->get<std::string>(), plane.alignment))
                    r.Fail(where + ": unknown \"alignment\"");
            }
            // null counts as absent and leaves the default of -1, meaning never. A negative number
            // is refused, as it would silently take on that meaning.
            if (auto rem = p.find("removed"); rem != p.end() && !rem->is_null()) {
                if (!r.Number(*rem, plane.removed) || plane.removed < 0)
                    r.Fail(where + ": \"removed\" must be a number, 0 or more");
            }
            auto updates = p.find("updates");
            if (updates == p.end() || !updates->is_array() || updates->empty()) {
                r.Fail(where + " needs a non-empty list \"updates\"");
                break;
            }
            for (size_t u = 0; u < updates->size() && r.error.empty(); ++u) {
                const std::string uw = where + ".updates[" + std::to_string(u) + "]";
                const Json& k = (*updates)[u];
                PlaneUpdate update;
                if (!k.is_object()) {
                    r.Fail(uw + " must be an object");
                    break;
                }
                if (!r.Time(k, update.time, uw) || !r.ReadPose(k, update.pose, uw)) break;
                auto b = k.find("boundary");
                // Fewer than three points enclose no area.
                if (b == k.end() || !b->is_array() || b->size() < 3 || b->size() > kMaxBoundaryPoints) {
                    r.Fail(uw + ": \"boundary\" must be a list of 3 to " +
                           std::to_string(kMaxBoundaryPoints) + " [x, z] points");
                    break;
                }
                for (const Json& point : *b) {
                    double x, z;
                    if (!point.is_array() || point.size() != 2 || !r.Number(point[0], x) ||
                        !r.Number(point[1], z)) {
                        r.Fail(uw + ": \"boundary\" must be a list of [x, z] points");
                        break;
                    }
                    // The point's z is stored in the vector's y, and TrackedPlane reads it back
                    // that way.
                    update.boundary.push_back(Vector2{float(x), float(z)});
                }
                plane.updates.push_back(std::move(update));
            }
            // UpdateAt stops at the first update later than the time asked for, so it needs this
            // order. Of two updates at the same time, the one later in the file wins.
            std::stable_sort(plane.updates.begin(), plane.updates.end(),
                             [](const PlaneUpdate& a, const PlaneUpdate& b) { return a.time < b.time; });
            // After a failed update this still adds the incomplete plane, but the recorded error
            // ends the loop and the whole room is dropped below.
            room->planes_.push_back(std::move(plane));
        }
    }

    // Skipped after an earlier error, so no pictures are read for a room that is already refused.
    if (auto cameras = doc.find("cameras"); cameras != doc.end() && r.error.empty()) {
        if (!cameras->is_array()) r.Fail("\"cameras\" must be a list");
        for (size_t i = 0; cameras->is_array() && i < cameras->size() && r.error.empty(); ++i) {
            const std::string where = "cameras[" + std::to_string(i) + "]";
            const Json& c = (*cameras)[i];
            CameraFeed feed;
            auto name = c.is_object() ? c.find("name") : c.end();
            if (!c.is_object() || name == c.end() || !name->is_string() ||
                name->get_ref<const std::string&>().empty()) {
                r.Fail(where + " needs a text \"name\"");
                break;
            }
            feed.name = name->get<std::string>();
            if (auto f = c.find("frontFacing"); f != c.end()) {
                if (!f->is_boolean())
                    r.Fail(where + ": \"frontFacing\" must be true or false");
                else
                    feed.frontFacing = f->get<bool>();
            }
            if (auto f = c.find("fps"); f != c.end()) {
                if (!r.Number(*f, feed.fps) || feed.fps < 0 || feed.fps > 240)
                    r.Fail(where + ": \"fps\" must be a number from 0 to 240");
            }
            auto images = c.find("images");
            // A camera without images is valid, so users of frames must cope with an empty list.
            if (images != c.end()) {
                if (!images->is_array() || images->size() > kMaxFramesPerCamera) {
                    r.Fail(where + ": \"images\" must be a list of at most " +
                           std::to_string(kMaxFramesPerCamera) + " picture names");
                    break;
                }
                for (const Json& image : *images) {
                    // The name has to be checked before it is joined to the folder below.
                    if (!image.is_string() || !SafePictureName(image.get<std::string>())) {
                        r.Fail(where + ": picture names must be plain names beside the room file");
                        break;
                    }
                    std::string bytes, readError;
                    if (!ReadFile(fs::path(folder) / image.get<std::string>(), kMaxPictureBytes, bytes,
                                  readError)) {
                        r.Fail(where + ": " + readError);
                        break;
                    }
                    std::shared_ptr<Texture2D> picture = Texture2D::Decode(bytes, readError);
                    if (!picture) {
                        r.Fail(where + ": " + image.get<std::string>() + ": " + readError);
                        break;
                    }
                    feed.frames.push_back(std::move(picture));
                }
            }
            room->cameras_.push_back(std::move(feed));
        }
    }

    // The single point where errors lead to a null result. Sections above may leave the room half
    // filled, and that room is released here.
    if (!r.error.empty()) {
        error = r.error;
        return nullptr;
    }
    return room;
}

// Holds the first pose before the first key and the last pose after the last key; a room without
// keys gives a default pose.
Pose RecordedRoom::CameraPoseAt(double time) const {
    if (poses_.empty()) return Pose{};
    if (time <= poses_.front().time) return poses_.front().pose;
    if (time >= poses_.back().time) return poses_.back().pose;
    // The two returns above leave a time strictly between the first and last key, so a later key
    // exists and has one before it; both dereferences below rely on that.
    auto next = std::upper_bound(poses_.begin(), poses_.end(), time,
                                 [](double t, const PoseKey& k) { return t < k.time; });
    const PoseKey& b = *next;
    const PoseKey& a = *(next - 1);
    const double span = b.time - a.time;
    // With keys at 1 and 3, a time of 1.5 gives 0.5 / 2 = 0.25, a quarter of the way from a to b.
    const float t = span > 0 ? float((time - a.time) / span) : 1.0f;
    return Pose{Vector3::Lerp(a.pose.position, b.pose.position, t),
                Quaternion::Slerp(a.pose.rotation, b.pose.rotation, t)};
}

int RecordedRoom::UpdateAt(const Plane& plane, double time) {
    // The removal time itself already counts as gone: with removed at 9, time 9 gives -1. This
    // comes before the search, so updates dated later cannot bring the plane back.
    if (plane.removed >= 0 && time >= plane.removed) return -1;
    int found = -1;
    // With updates at 0.2 and 5, time 0.1 leaves -1, time 3 gives 0 and time 5 gives 1.
    for (size_t i = 0; i < plane.updates.size() && plane.updates[i].time <= time; ++i) found = int(i);
    return found;
}

}  // namespace engine

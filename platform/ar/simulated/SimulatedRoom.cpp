/*
 * Turns the JSON text of a room into a SimulatedRoom, checking it on the way so that what comes
 * out keeps the rules the simulated device relies on. LoadRoomFile reads the bytes and hands them
 * to ParseRoom, which walks the document's sections in order and gives surfaces and planes to
 * their own readers. Names in the text become enum values through small tables searched by Lookup,
 * and List treats an absent section as an empty one. A value that breaks a rule is refused on its
 * own JsonReader, so the complaint belongs to that value and not to the whole document. The room
 * is built as a local and returned whole, with no state kept between calls.
 */
#include "platform/ar/simulated/SimulatedRoom.h"

#include "platform/ar/simulated/detail/RoomJson.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

using engine::JsonReader;

// The bound handed to the readers of positions, sizes, outline points and feature points; the
// light direction has its own bound because it is not a place in the room.
constexpr float Extent = SimulatedRoom::MaxExtent;
// Surfaces and planes smaller than a millimetre are mistakes, not furniture.
constexpr float MinSize = 0.001f;

// Pairs a phase with its spelling in room files. Parsing goes from name to phase through Lookup,
// and ToString goes back through the same table, so the two spellings cannot drift apart.
struct NamedPhase {
    std::string_view name;
    TrackingPhase phase;
};
constexpr NamedPhase Phases[] = {{"initializing", TrackingPhase::Initializing},
                                 {"tracking", TrackingPhase::Tracking},
                                 {"limited", TrackingPhase::Limited},
                                 {"lost", TrackingPhase::Lost}};

// The field has to be called name, as in the other two table types, because Lookup reads
// entry.name from whichever table it gets.
struct NamedAlignment {
    std::string_view name;
    PlaneAlignment alignment;
};
constexpr NamedAlignment Alignments[] = {{"horizontalUp", PlaneAlignment::HorizontalUp},
                                         {"horizontalDown", PlaneAlignment::HorizontalDown},
                                         {"vertical", PlaneAlignment::Vertical},
                                         {"none", PlaneAlignment::None}};

struct NamedPattern {
    std::string_view name;
    SurfacePatternKind kind;
};
// A new kind needs only a row here to be accepted in room files; the order of rows has no meaning,
// since Lookup indexes the same table it took the names from.
constexpr NamedPattern Patterns[] = {{"checker", SurfacePatternKind::Checker},
                                     {"stripes", SurfacePatternKind::Stripes},
                                     {"planks", SurfacePatternKind::Planks},
                                     {"bricks", SurfacePatternKind::Bricks},
                                     {"noise", SurfacePatternKind::Noise}};

// The entry of `table` whose name `value` holds.
template <typename Table, size_t N>
const Table& Lookup(const JsonReader& value, const Table (&table)[N]) {
    // The names are collected in table order, so the index Choice gives back is also the index of
    // the row. With Phases, "limited" is index 2 and yields the Limited row.
    std::vector<std::string_view> names;
    for (const Table& entry : table) {
        names.push_back(entry.name);
    }
    return table[value.Choice(names)];
}

// Shared by surfaces, planes and viewpoints. A missing position keeps Pose's default; the rotation
// reader gets the whole object because the rotation may be spelt under more than one key.
Pose ReadPose(const JsonReader& object) {
    Pose pose;
    if (const auto position = object.Find("position")) {
        pose.position = detail::ReadVector3(*position, Extent);
    }
    pose.rotation = detail::ReadRotation(object);
    return pose;
}

// Shoelace formula: the sum of the cross products of neighbouring points, halved. The sign tells
// the winding: (0,0), (1,0), (1,1), (0,1) gives +1, and the same points in reverse give -1. The
// products are taken in double to limit rounding, and an empty outline gives 0.
double SignedArea(const std::vector<engine::Vector2>& polygon) {
    double area = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return area * 0.5;
}

// Convex means every turn goes the same way (collinear points are allowed).
bool IsConvex(const std::vector<engine::Vector2>& polygon) {
    // The direction of the first real turn, 0 until one is found. For (0,0), (2,0), (2,2), (1,0.5)
    // the first two turns are positive (4 and 2) and the third is -1, so the outline is rejected
    // there.
    int sign = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        const auto& c = polygon[(i + 2) % polygon.size()];
        const double cross = static_cast<double>(b.x - a.x) * (c.y - b.y) -
                             static_cast<double>(b.y - a.y) * (c.x - b.x);
        // Near-zero turns come from points on a straight edge or from repeated points; they have
        // no usable sign and must not decide the direction.
        if (std::abs(cross) < 1e-9) {
            continue;
        }
        const int turn = cross > 0 ? 1 : -1;
        if (sign != 0 && turn != sign) {
            return false;
        }
        sign = turn;
    }
    // Still 0 when no corner turned at all, as with points on one line, which is not an outline.
    return sign != 0;
}

RoomSurface ReadSurface(const JsonReader& value) {
    value.RequireOnlyKeys({"name", "shape", "position", "euler", "rotation", "size", "color",
                           "pattern", "featureDensity"});
    RoomSurface surface;
    surface.name = detail::ReadName(value.Get("name"));
    surface.shape =
        value.Get("shape").Choice({"quad", "box"}) == 0 ? SurfaceShape::Quad : SurfaceShape::Box;
    surface.pose = ReadPose(value);
    const JsonReader size = value.Get("size");
    if (surface.shape == SurfaceShape::Quad) {
        const engine::Vector2 flat = detail::ReadVector2(size, Extent);
        // A quad lies flat in its own x-z plane, so the second number of the file becomes z and
        // the thickness is zero: [2, 3] is stored as (2, 0, 3). The minimum size is therefore
        // tested on the two numbers read, since y would always fail it.
        surface.size = {flat.x, 0.0f, flat.y};
        if (flat.x < MinSize || flat.y < MinSize) {
            size.Refuse("a size of at least a millimetre each way");
        }
    } else {
        surface.size = detail::ReadVector3(size, Extent);
        if (surface.size.x < MinSize || surface.size.y < MinSize || surface.size.z < MinSize) {
            size.Refuse("a size of at least a millimetre each way");
        }
    }
    if (const auto color = value.Find("color")) {
        surface.color = detail::ReadColor(*color);
    }
    if (const auto found = value.Find("pattern")) {
        const JsonReader& it = *found;
        it.RequireOnlyKeys({"kind", "color", "tile"});
        SurfacePattern pattern;
        pattern.kind = Lookup(it.Get("kind"), Patterns).kind;
        const auto color = it.Find("color");
        // Without a colour of its own the pattern takes a darker shade of the surface's colour,
        // which is why the surface colour has to be read before this block.
        pattern.color = color ? detail::ReadColor(*color) : surface.color * 0.8f;
        // Scaling a colour may scale its alpha too, and a file may give one, so the pattern is
        // made opaque in both cases.
        pattern.color.a = 1.0f;
        const auto tile = it.Find("tile");
        pattern.tile = tile ? tile->Float(0.01f, 100.0f) : 0.5f;
        surface.pattern = pattern;
    }
    const auto density = value.Find("featureDensity");
    surface.featureDensity = density ? density->Float(0.0f, 400.0f) : 8.0f;
    return surface;
}

RoomPlane ReadPlane(const JsonReader& value) {
    value.RequireOnlyKeys({"name", "alignment", "position", "euler", "rotation", "polygon"});
    RoomPlane plane;
    plane.name = detail::ReadName(value.Get("name"));
    const JsonReader alignment = value.Get("alignment");
    plane.alignment = Lookup(alignment, Alignments).alignment;
    plane.pose = ReadPose(value);
    const JsonReader polygon = value.Get("polygon");
    // Three points are the least that can enclose an area; the upper limit is checked before any
    // point is read.
    polygon.RequireArray(3, SimulatedRoom::MaxPolygonPoints);
    for (const JsonReader& point : polygon.Items()) {
        plane.polygon.push_back(detail::ReadVector2(point, Extent));
    }
    const double area = SignedArea(plane.polygon);
    // The area test catches slivers and outlines that collapse to a line, whichever way they wind,
    // hence the absolute value; the sign is dealt with below.
    if (std::abs(area) < 1e-6 || !IsConvex(plane.polygon)) {
        polygon.Refuse("a convex outline with an area");
    }
    if (area < 0) {
        // Files may list the points in either direction, but a stored outline has a positive
        // signed area. (0,0), (0,1), (1,1), (1,0) has area -1 and is stored as (1,0), (1,1),
        // (0,1), (0,0), so the first point changes as well.
        std::reverse(plane.polygon.begin(), plane.polygon.end());
    }
    // The alignment has to agree with the pose, as a phone's classification would.
    const engine::Vector3 normal = plane.pose.Up();
    // The normal is the pose's up axis, so its y is the cosine of the tilt from straight up. The
    // limit 0.99 allows about 8 degrees for horizontal planes, and 0.2 allows about 11.5 degrees
    // off upright for vertical ones. A plane tilted 45 degrees has y near 0.71 and fits only None,
    // which accepts any pose.
    const bool agrees = [&] {
        switch (plane.alignment) {
            case PlaneAlignment::HorizontalUp:
                return normal.y > 0.99f;
            case PlaneAlignment::HorizontalDown:
                return normal.y < -0.99f;
            case PlaneAlignment::Vertical:
                return std::abs(normal.y) < 0.2f;
            case PlaneAlignment::None:
                return true;
        }
        return true;
    }();
    if (!agrees) {
        alignment.Refuse(
            fmt::format("an alignment that fits the pose's normal ({:.3f}, {:.3f}, "
                        "{:.3f})",
                        normal.x, normal.y, normal.z));
    }
    return plane;
}

// The member `key` as an array of at most `max` items; none when it is absent.
std::vector<JsonReader> List(const JsonReader& document, std::string_view key, size_t max) {
    const auto list = document.Find(key);
    if (!list) {
        return {};
    }
    // The minimum of 0 lets an empty array through, so it means the same to the callers as leaving
    // the key out.
    list->RequireArray(0, max);
    return list->Items();
}

}  // namespace

// The returned view points at a string literal in the table, so it stays valid for the whole run.
// A value with no row falls back to "tracking".
std::string_view ToString(TrackingPhase phase) {
    for (const auto& entry : Phases) {
        if (entry.phase == phase) {
            return entry.name;
        }
    }
    return "tracking";
}

// Gives a pointer into the viewpoints vector, or null when no name matches exactly; adding or
// removing viewpoints can leave that pointer dangling.
const RoomViewpoint* SimulatedRoom::FindViewpoint(std::string_view viewpointName) const {
    for (const auto& viewpoint : viewpoints) {
        if (viewpoint.name == viewpointName) {
            return &viewpoint;
        }
    }
    return nullptr;
}

SimulatedRoom ParseRoom(std::string_view json, const std::string& source) {
    return detail::ReadJsonDocument<RoomFileError>(
        "room", source, json, [](const JsonReader& document) {
            // Listing the allowed keys keeps a misspelt optional key from passing as an absent one
            // and quietly leaving a default in place.
            document.RequireOnlyKeys({"room", "background", "light", "surfaces", "planes",
                                      "featurePoints", "supports", "tracking", "viewpoints"});
            SimulatedRoom room;
            room.name = detail::ReadName(document.Get("room"));
            if (const auto background = document.Find("background")) {
                room.background = detail::ReadColor(*background);
            }
            if (const auto light = document.Find("light")) {
                light->RequireOnlyKeys({"direction", "ambient"});
                if (const auto direction = light->Find("direction")) {
                    const engine::Vector3 vector = detail::ReadVector3(*direction, 1000.0f);
                    // A vector this short has no dependable direction to normalise. Longer ones
                    // keep only their direction: (0, -10, 0) becomes (0, -1, 0).
                    if (vector.Magnitude() < 1e-3f) {
                        direction->Refuse("a direction that is not zero");
                    }
                    room.lightDirection = vector.Normalized();
                }
                if (const auto ambient = light->Find("ambient")) {
                    room.ambient = ambient->Float(0.0f, 1.0f);
                }
            }
            for (const JsonReader& surface :
                 List(document, "surfaces", SimulatedRoom::MaxSurfaces)) {
                room.surfaces.push_back(ReadSurface(surface));
            }
            for (const JsonReader& plane : List(document, "planes", SimulatedRoom::MaxPlanes)) {
                room.planes.push_back(ReadPlane(plane));
            }
            const auto points = List(document, "featurePoints", SimulatedRoom::MaxFeaturePoints);
            room.featurePoints.reserve(points.size());
            for (const JsonReader& point : points) {
                room.featurePoints.push_back(detail::ReadVector3(point, Extent));
            }
            if (const auto supports = document.Find("supports")) {
                supports->RequireOnlyKeys(
                    {"environmentDepth", "humanSegmentationStencil", "humanSegmentationDepth"});
                room.supports.environmentDepthImage = supports->Bool("environmentDepth", false);
                room.supports.humanSegmentationStencilImage =
                    supports->Bool("humanSegmentationStencil", false);
                room.supports.humanSegmentationDepthImage =
                    supports->Bool("humanSegmentationDepth", false);
            }
            for (const JsonReader& entry :
                 List(document, "tracking", SimulatedRoom::MaxTrackingEvents)) {
                entry.RequireOnlyKeys({"at", "state"});
                const JsonReader at = entry.Get("at");
                TrackingEvent event;
                event.at = at.Float(0.0f, 1.0e7f);
                event.phase = Lookup(entry.Get("state"), Phases).phase;
                // A timeline that is given has to start at 0, so there is no stretch at the
                // beginning without a state. Leaving the list out or empty is allowed and leaves
                // room.tracking empty.
                if (room.tracking.empty() && event.at != 0.0f) {
                    at.Refuse("0 for the first tracking state");
                }
                // Times must rise strictly, which keeps the list sorted and gives no moment two
                // states: 0, 5, 5 is refused at the third entry.
                if (!room.tracking.empty() && event.at <= room.tracking.back().at) {
                    at.Refuse("a time after the previous tracking state's");
                }
                room.tracking.push_back(event);
            }
            for (const JsonReader& entry :
                 List(document, "viewpoints", SimulatedRoom::MaxViewpoints)) {
                entry.RequireOnlyKeys({"name", "position", "euler", "rotation"});
                const JsonReader name = entry.Get("name");
                RoomViewpoint viewpoint;
                viewpoint.name = detail::ReadName(name);
                // Searches the viewpoints read so far, before this one is added, so a repeated
                // name is refused at its second use and FindViewpoint has one answer per name.
                if (room.FindViewpoint(viewpoint.name) != nullptr) {
                    name.Refuse("a name no other viewpoint has");
                }
                viewpoint.pose = ReadPose(entry);
                room.viewpoints.push_back(viewpoint);
            }
            return room;
        });
}

// Failures to read throw RoomFileError with the full path, while the parser is given just the file
// name as its source. An empty file is not caught here; it reaches ParseRoom as empty text.
SimulatedRoom LoadRoomFile(const std::filesystem::path& path) {
    // Binary mode passes the bytes on as they are, without newline translation on platforms that
    // do it.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw RoomFileError(fmt::format("room {}: cannot be read", path.string()));
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        throw RoomFileError(fmt::format("room {}: cannot be read", path.string()));
    }
    return ParseRoom(text.str(), path.filename().string());
}

}  // namespace platform

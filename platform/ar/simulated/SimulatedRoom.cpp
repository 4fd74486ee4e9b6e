#include "platform/ar/simulated/SimulatedRoom.h"

#include "platform/ar/simulated/detail/StrictJson.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

using detail::ElementWhere;
using detail::Json;
using detail::StrictJson;

constexpr float Extent = SimulatedRoom::MaxExtent;
// Surfaces and planes smaller than a millimetre are mistakes, not furniture.
constexpr float MinSize = 0.001f;

struct NamedPhase {
    std::string_view name;
    TrackingPhase phase;
};
constexpr NamedPhase Phases[] = {{"initializing", TrackingPhase::Initializing},
                                 {"tracking", TrackingPhase::Tracking},
                                 {"limited", TrackingPhase::Limited},
                                 {"lost", TrackingPhase::Lost}};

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
constexpr NamedPattern Patterns[] = {{"checker", SurfacePatternKind::Checker},
                                     {"stripes", SurfacePatternKind::Stripes},
                                     {"planks", SurfacePatternKind::Planks},
                                     {"bricks", SurfacePatternKind::Bricks},
                                     {"noise", SurfacePatternKind::Noise}};

template <typename Table, size_t N>
auto Lookup(const StrictJson& reader, const Table (&table)[N], const std::string& text,
            std::string_view where, std::string_view what) {
    for (const auto& entry : table) {
        if (entry.name == text) {
            return entry;
        }
    }
    std::string names;
    for (const auto& entry : table) {
        names += (names.empty() ? "\"" : ", \"") + std::string(entry.name) + "\"";
    }
    reader.Fail(where, fmt::format("{} \"{}\" is not one of {}", what, text, names));
}

Pose ReadPose(const StrictJson& reader, const Json& object, std::string_view where) {
    Pose pose;
    if (auto it = object.find("position"); it != object.end()) {
        pose.position = reader.Vec3(*it, where, "\"position\"", Extent);
    }
    pose.rotation = reader.Rotation(object, where);
    return pose;
}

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
    int sign = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        const auto& c = polygon[(i + 2) % polygon.size()];
        const double cross = static_cast<double>(b.x - a.x) * (c.y - b.y) -
                             static_cast<double>(b.y - a.y) * (c.x - b.x);
        if (std::abs(cross) < 1e-9) {
            continue;
        }
        const int turn = cross > 0 ? 1 : -1;
        if (sign != 0 && turn != sign) {
            return false;
        }
        sign = turn;
    }
    return sign != 0;
}

RoomSurface ReadSurface(const StrictJson& reader, const Json& value, size_t index) {
    std::string where = ElementWhere("surfaces", index);
    reader.RequireObject(value, where,
                         {"name", "shape", "position", "euler", "rotation", "size", "color",
                          "pattern", "featureDensity"});
    RoomSurface surface;
    surface.name = reader.String(value, "name", where, true);
    where = ElementWhere("surfaces", index, surface.name);
    const std::string shape = reader.String(value, "shape", where, true);
    if (shape == "quad") {
        surface.shape = SurfaceShape::Quad;
    } else if (shape == "box") {
        surface.shape = SurfaceShape::Box;
    } else {
        reader.Fail(where, fmt::format("\"shape\" \"{}\" is not \"quad\" or \"box\"", shape));
    }
    surface.pose = ReadPose(reader, value, where);
    if (!value.contains("size")) {
        reader.Fail(where, "\"size\" is missing");
    }
    if (surface.shape == SurfaceShape::Quad) {
        const engine::Vector2 size = reader.Vec2(value["size"], where, "\"size\"", Extent);
        surface.size = {size.x, 0.0f, size.y};
        if (size.x < MinSize || size.y < MinSize) {
            reader.Fail(where, "\"size\" must be at least a millimetre each way");
        }
    } else {
        surface.size = reader.Vec3(value["size"], where, "\"size\"", Extent);
        if (surface.size.x < MinSize || surface.size.y < MinSize || surface.size.z < MinSize) {
            reader.Fail(where, "\"size\" must be at least a millimetre each way");
        }
    }
    if (value.contains("color")) {
        surface.color = reader.Color(value["color"], where, "\"color\"");
    }
    if (auto it = value.find("pattern"); it != value.end()) {
        const std::string patternWhere = where + ": pattern";
        reader.RequireObject(*it, patternWhere, {"kind", "color", "tile"});
        SurfacePattern pattern;
        pattern.kind = Lookup(reader, Patterns, reader.String(*it, "kind", patternWhere, true),
                              patternWhere, "\"kind\"")
                           .kind;
        pattern.color = it->contains("color")
                            ? reader.Color((*it)["color"], patternWhere, "\"color\"")
                            : surface.color * 0.8f;
        pattern.color.a = 1.0f;
        pattern.tile = reader.Number(*it, "tile", patternWhere, 0.01f, 100.0f, 0.5f);
        surface.pattern = pattern;
    }
    surface.featureDensity = reader.Number(value, "featureDensity", where, 0.0f, 400.0f, 8.0f);
    return surface;
}

RoomPlane ReadPlane(const StrictJson& reader, const Json& value, size_t index) {
    std::string where = ElementWhere("planes", index);
    reader.RequireObject(value, where,
                         {"name", "alignment", "position", "euler", "rotation", "polygon"});
    RoomPlane plane;
    plane.name = reader.String(value, "name", where, true);
    where = ElementWhere("planes", index, plane.name);
    plane.alignment = Lookup(reader, Alignments, reader.String(value, "alignment", where, true),
                             where, "\"alignment\"")
                          .alignment;
    plane.pose = ReadPose(reader, value, where);
    const Json& polygon = reader.RequireArray(value, "polygon", where,
                                              SimulatedRoom::MaxPolygonPoints);
    if (polygon.size() < 3) {
        reader.Fail(where, "\"polygon\" needs at least 3 points");
    }
    for (size_t i = 0; i < polygon.size(); ++i) {
        plane.polygon.push_back(
            reader.Vec2(polygon[i], where, fmt::format("\"polygon\" point {}", i), Extent));
    }
    const double area = SignedArea(plane.polygon);
    if (std::abs(area) < 1e-6 || !IsConvex(plane.polygon)) {
        reader.Fail(where, "\"polygon\" must be a convex outline with an area");
    }
    if (area < 0) {
        std::reverse(plane.polygon.begin(), plane.polygon.end());
    }
    // The alignment has to agree with the pose, as a phone's classification would.
    const engine::Vector3 normal = plane.pose.Up();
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
        reader.Fail(where, fmt::format("the pose's normal ({:.3f}, {:.3f}, {:.3f}) does not fit "
                                       "the alignment",
                                       normal.x, normal.y, normal.z));
    }
    return plane;
}

}  // namespace

std::string_view ToString(TrackingPhase phase) {
    for (const auto& entry : Phases) {
        if (entry.phase == phase) {
            return entry.name;
        }
    }
    return "tracking";
}

const RoomViewpoint* SimulatedRoom::FindViewpoint(std::string_view viewpointName) const {
    for (const auto& viewpoint : viewpoints) {
        if (viewpoint.name == viewpointName) {
            return &viewpoint;
        }
    }
    return nullptr;
}

SimulatedRoom ParseRoom(std::string_view json, const std::string& source) {
    const StrictJson reader("room", source,
                            [](const std::string& message) { throw RoomFileError(message); });
    const Json document = reader.Parse(json);
    reader.RequireObject(document, "",
                         {"room", "background", "light", "surfaces", "planes", "featurePoints",
                          "supports", "tracking", "viewpoints"});
    SimulatedRoom room;
    room.name = reader.String(document, "room", "", true);
    if (document.contains("background")) {
        room.background = reader.Color(document["background"], "", "\"background\"");
    }
    if (auto it = document.find("light"); it != document.end()) {
        reader.RequireObject(*it, "light", {"direction", "ambient"});
        if (it->contains("direction")) {
            const engine::Vector3 direction =
                reader.Vec3((*it)["direction"], "light", "\"direction\"", 1000.0f);
            if (direction.Magnitude() < 1e-3f) {
                reader.Fail("light", "\"direction\" must not be zero");
            }
            room.lightDirection = direction.Normalized();
        }
        room.ambient = reader.Number(*it, "ambient", "light", 0.0f, 1.0f, room.ambient);
    }

    const Json& surfaces =
        reader.RequireArray(document, "surfaces", "", SimulatedRoom::MaxSurfaces);
    for (size_t i = 0; i < surfaces.size(); ++i) {
        room.surfaces.push_back(ReadSurface(reader, surfaces[i], i));
    }
    const Json& planes = reader.RequireArray(document, "planes", "", SimulatedRoom::MaxPlanes);
    for (size_t i = 0; i < planes.size(); ++i) {
        room.planes.push_back(ReadPlane(reader, planes[i], i));
    }
    const Json& points =
        reader.RequireArray(document, "featurePoints", "", SimulatedRoom::MaxFeaturePoints);
    room.featurePoints.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        room.featurePoints.push_back(
            reader.Vec3(points[i], ElementWhere("featurePoints", i), "a point", Extent));
    }
    if (auto it = document.find("supports"); it != document.end()) {
        reader.RequireObject(*it, "supports",
                             {"environmentDepth", "humanSegmentationStencil",
                              "humanSegmentationDepth"});
        room.supports.environmentDepthImage = reader.Bool(*it, "environmentDepth", "supports",
                                                          false);
        room.supports.humanSegmentationStencilImage =
            reader.Bool(*it, "humanSegmentationStencil", "supports", false);
        room.supports.humanSegmentationDepthImage =
            reader.Bool(*it, "humanSegmentationDepth", "supports", false);
    }
    const Json& tracking =
        reader.RequireArray(document, "tracking", "", SimulatedRoom::MaxTrackingEvents);
    for (size_t i = 0; i < tracking.size(); ++i) {
        const std::string where = ElementWhere("tracking", i);
        reader.RequireObject(tracking[i], where, {"at", "state"});
        if (!tracking[i].contains("at")) {
            reader.Fail(where, "\"at\" is missing");
        }
        TrackingEvent event;
        event.at = reader.Number(tracking[i]["at"], where, "\"at\"", 0.0f, 1.0e7f);
        event.phase = Lookup(reader, Phases, reader.String(tracking[i], "state", where, true),
                             where, "\"state\"")
                          .phase;
        if (i == 0 && event.at != 0.0f) {
            reader.Fail(where, "the first tracking state must be at 0");
        }
        if (i > 0 && event.at <= room.tracking.back().at) {
            reader.Fail(where, "tracking states must come in increasing time");
        }
        room.tracking.push_back(event);
    }
    const Json& viewpoints =
        reader.RequireArray(document, "viewpoints", "", SimulatedRoom::MaxViewpoints);
    for (size_t i = 0; i < viewpoints.size(); ++i) {
        std::string where = ElementWhere("viewpoints", i);
        reader.RequireObject(viewpoints[i], where, {"name", "position", "euler", "rotation"});
        RoomViewpoint viewpoint;
        viewpoint.name = reader.String(viewpoints[i], "name", where, true);
        where = ElementWhere("viewpoints", i, viewpoint.name);
        if (room.FindViewpoint(viewpoint.name) != nullptr) {
            reader.Fail(where, "another viewpoint has this name");
        }
        viewpoint.pose = ReadPose(reader, viewpoints[i], where);
        room.viewpoints.push_back(viewpoint);
    }
    return room;
}

SimulatedRoom LoadRoomFile(const std::filesystem::path& path) {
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

#pragma once
// The room a simulated phone stands in, as read from a room file (JSON):
//
//   {
//     "room": "LivingRoom",
//     "background": [0.1, 0.1, 0.12],             what is seen past every surface; default grey
//     "light": {"direction": [0.3, -1, 0.4], "ambient": 0.45},
//     "surfaces": [                               what the camera image shows
//       {"name": "Floor", "shape": "quad", "position": [0, 0, 0], "euler": [0, 0, 0],
//        "size": [6, 5], "color": [0.6, 0.5, 0.4],
//        "pattern": {"kind": "planks", "color": [0.5, 0.4, 0.3], "tile": 0.6},
//        "featureDensity": 10},
//       {"name": "Table", "shape": "box", "position": [0, 0.375, 1], "size": [1.2, 0.75, 0.8],
//        "color": [0.45, 0.3, 0.2]}
//     ],
//     "planes": [                                 what a phone would detect
//       {"name": "Floor", "alignment": "horizontalUp", "position": [0, 0, 0],
//        "polygon": [[-3, -2.5], [3, -2.5], [3, 2.5], [-3, 2.5]]}
//     ],
//     "featurePoints": [[0.1, 0.76, 1.0]],        extra points besides the surfaces' own
//     "supports": {"environmentDepth": true, "humanSegmentationStencil": false,
//                  "humanSegmentationDepth": false},
//     "tracking": [{"at": 0, "state": "tracking"}, {"at": 12, "state": "lost"},
//                  {"at": 13.5, "state": "tracking"}],
//     "viewpoints": [{"name": "Door", "position": [0, 1.4, -2], "euler": [20, 0, 0]}]
//   }
//
// Poses are room poses: "position" in metres and either "euler" (degrees, Z then X then Y) or
// "rotation" (a quaternion [x, y, z, w]). A quad lies in its local XZ plane facing +Y; "size" is
// [x, z] for a quad and [x, y, z] for a box (centred on its position). A plane's local +Y is its
// normal and its "polygon" a convex outline in local (x, z). Pattern kinds: "checker",
// "stripes", "planks", "bricks", "noise". Tracking states: "initializing", "tracking",
// "limited", "lost", at seconds since the phone started; the first entry is at 0.
//
// Reading is strict: unknown or repeated keys, wrong types, numbers that are not finite floats,
// values out of range and shapes that make no sense are refused with RoomFileError naming the
// file, the element and the problem.

#include "engine/base/math.h"
#include "platform/ar/ArTypes.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class RoomFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SurfaceShape { Quad, Box };
enum class SurfacePatternKind { Checker, Stripes, Planks, Bricks, Noise };

struct SurfacePattern {
    SurfacePatternKind kind = SurfacePatternKind::Checker;
    engine::Color color;
    // Metres one repeat of the pattern covers.
    float tile = 0.5f;
};

struct RoomSurface {
    std::string name;
    SurfaceShape shape = SurfaceShape::Quad;
    Pose pose;
    // Quad: (x, 0, z); box: (x, y, z). Metres, all above zero.
    engine::Vector3 size;
    engine::Color color = engine::Color::White();
    std::optional<SurfacePattern> pattern;
    // Feature points per square metre of surface.
    float featureDensity = 8.0f;
};

struct RoomPlane {
    std::string name;
    Pose pose;
    PlaneAlignment alignment = PlaneAlignment::HorizontalUp;
    // Convex, with a positive signed area in (x, z).
    std::vector<engine::Vector2> polygon;
};

enum class TrackingPhase { Initializing, Tracking, Limited, Lost };
[[nodiscard]] std::string_view ToString(TrackingPhase phase);

struct TrackingEvent {
    float at = 0.0f;  // seconds since the phone started
    TrackingPhase phase = TrackingPhase::Tracking;
};

struct RoomViewpoint {
    std::string name;
    Pose pose;
};

struct SimulatedRoom {
    static constexpr size_t MaxSurfaces = 1024;
    static constexpr size_t MaxPlanes = 256;
    static constexpr size_t MaxPolygonPoints = 64;
    static constexpr size_t MaxFeaturePoints = 100000;
    static constexpr size_t MaxTrackingEvents = 1024;
    static constexpr size_t MaxViewpoints = 256;
    // Metres from the room's origin that any position may lie.
    static constexpr float MaxExtent = 1000.0f;

    std::string name;
    engine::Color background = engine::Color(0.5f, 0.5f, 0.5f, 1.0f);
    // Unit direction the light travels in.
    engine::Vector3 lightDirection = engine::Vector3(0.3f, -1.0f, 0.4f).Normalized();
    float ambient = 0.45f;
    std::vector<RoomSurface> surfaces;
    std::vector<RoomPlane> planes;
    std::vector<engine::Vector3> featurePoints;
    OcclusionSupport supports;
    // Sorted by time; empty means tracking from the start.
    std::vector<TrackingEvent> tracking;
    std::vector<RoomViewpoint> viewpoints;

    // Null when there is no viewpoint of that name.
    [[nodiscard]] const RoomViewpoint* FindViewpoint(std::string_view name) const;
};

// `source` names the text in errors (its file name).
[[nodiscard]] SimulatedRoom ParseRoom(std::string_view json, const std::string& source);
// Reads and parses a file; RoomFileError also for a file that cannot be read.
[[nodiscard]] SimulatedRoom LoadRoomFile(const std::filesystem::path& path);

}  // namespace platform

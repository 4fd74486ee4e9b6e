// Fuzzes the simulated phone's readers: room files and camera paths. Bad input must fail with
// RoomFileError or CameraPathError and nothing else; what reads keeps the documented bounds:
// element counts within their caps, finite numbers, convex outlines with a positive area, unit
// rotations, a tracking timeline from 0 in increasing time, keys of a path in increasing time.
#include "fuzz/FuzzSupport.h"
#include "platform/ar/simulated/CameraPath.h"
#include "platform/ar/simulated/SimulatedRoom.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using platform::SimulatedRoom;

bool Finite(engine::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The identity (0, 0, 0, 1) has length 1 and passes; an all-zero quaternion has length 0 and
// fails, as does one with a NaN or infinite component.
bool Unit(engine::Quaternion q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return std::isfinite(length) && std::fabs(length - 1.0f) < 1e-3f;
}

void CheckRoom(const SimulatedRoom& room) {
    fuzz::Check(room.surfaces.size() <= SimulatedRoom::MaxSurfaces, "surfaces within the cap");
    fuzz::Check(room.planes.size() <= SimulatedRoom::MaxPlanes, "planes within the cap");
    fuzz::Check(room.featurePoints.size() <= SimulatedRoom::MaxFeaturePoints,
                "points within the cap");
    fuzz::Check(Finite(room.lightDirection) && std::isfinite(room.ambient), "light is finite");
    for (const auto& surface : room.surfaces) {
        fuzz::Check(Finite(surface.pose.position) && Unit(surface.pose.rotation),
                    "a surface pose is finite with a unit rotation", surface.name);
        // The comparisons with 0 already reject NaN; Finite adds the infinities and covers y,
        // which has no lower bound here.
        fuzz::Check(surface.size.x > 0 && surface.size.z > 0 && Finite(surface.size),
                    "a surface has a size", surface.name);
    }
    for (const auto& plane : room.planes) {
        fuzz::Check(Unit(plane.pose.rotation), "a plane rotation is a unit", plane.name);
        fuzz::Check(plane.polygon.size() >= 3 &&
                        plane.polygon.size() <= SimulatedRoom::MaxPolygonPoints,
                    "an outline has 3 to 64 points", plane.name);
        // Shoelace sum over the outline's edges, giving twice the signed area; the modulo closes
        // the outline from the last point to the first. The square (0,0), (1,0), (1,1), (0,1) adds
        // 0 + 1 + 1 + 0 = 2, while the same points in reverse give -2 and fail. Products are taken
        // in double so that large float coordinates do not overflow.
        double area = 0.0;
        for (size_t i = 0; i < plane.polygon.size(); ++i) {
            const auto& a = plane.polygon[i];
            const auto& b = plane.polygon[(i + 1) % plane.polygon.size()];
            fuzz::Check(std::isfinite(a.x) && std::isfinite(a.y), "outline points are finite");
            area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        fuzz::Check(area > 0.0, "an outline winds with a positive area", plane.name);
    }
    // Times 0, 1, 1 fail at the third entry, since equal times do not count as increasing. An
    // empty timeline passes.
    for (size_t i = 0; i < room.tracking.size(); ++i) {
        fuzz::Check(i > 0 || room.tracking[i].at == 0.0f, "the timeline starts at 0");
        fuzz::Check(i == 0 || room.tracking[i].at > room.tracking[i - 1].at,
                    "the timeline increases");
    }
    for (const auto& viewpoint : room.viewpoints) {
        // Comparing addresses finds duplicates: of two viewpoints with one name, the lookup can
        // return the address of just one, so the other fails.
        fuzz::Check(room.FindViewpoint(viewpoint.name) == &viewpoint, "viewpoint names are unique");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Both readers get the same bytes, each in its own try block, so input refused as a room still
    // reaches the camera path reader.
    try {
        CheckRoom(platform::ParseRoom(text, "fuzz.json"));
    } catch (const platform::RoomFileError& error) {
        fuzz::Check(std::string_view(error.what()).starts_with("room fuzz.json: "),
                    "a room error names the file", error.what());
    }
    try {
        const platform::CameraPath path = platform::ParseCameraPath(text, "fuzz.json");
        const auto& keys = path.Keys();
        for (size_t i = 0; i < keys.size(); ++i) {
            fuzz::Check(Finite(keys[i].pose.position) && Unit(keys[i].pose.rotation),
                        "a key pose is finite with a unit rotation");
            fuzz::Check(i == 0 || keys[i].at > keys[i - 1].at, "keys increase in time");
        }
        // The last key exists only in a non-empty path. Half its time usually falls between keys:
        // with keys at 0 and 4 the sample is taken at 2.
        if (!keys.empty()) {
            fuzz::Check(Unit(path.Sample(keys.back().at * 0.5).rotation),
                        "a sampled rotation is a unit");
        }
    } catch (const platform::CameraPathError& error) {
        fuzz::Check(std::string_view(error.what()).starts_with("camera path fuzz.json: "),
                    "a path error names the file", error.what());
    }
    return 0;
}

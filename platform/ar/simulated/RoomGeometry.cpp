/*
 * Reduces the room's quads and boxes to flat rectangles and scatters feature points over them. The
 * constructor does all the work: faces come first, because the points are spread by face area and
 * numbered in face order. Afterwards the lists stay fixed, and Blocked only tests a segment
 * against the faces.
 */
#include "platform/ar/simulated/RoomGeometry.h"

#include "platform/ar/simulated/SimulatedRoom.h"

#include <cmath>

namespace platform {

// Adding the constant first keeps 0 from mapping to 0, which the shifts and multiplications alone
// would do. Unsigned overflow wraps, as the mix needs.
uint64_t MixBits(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Keeps the top 24 bits, which a float holds exactly, so the largest result stays below 1.
float UnitFloat(uint64_t bits) {
    return static_cast<float>(bits >> 40) / static_cast<float>(1ull << 24);
}

namespace {

// `localU` must be perpendicular to `localNormal`, and `halfV` must be the half size along their
// cross product, since that becomes axisV.
void AddFace(std::vector<RoomFace>& faces, const Pose& pose, engine::Vector3 localCenter,
             engine::Vector3 localNormal, engine::Vector3 localU, float halfU, float halfV,
             int surface) {
    RoomFace face;
    face.center = pose.TransformPoint(localCenter);
    face.normal = (pose.rotation * localNormal).Normalized();
    face.axisU = (pose.rotation * localU).Normalized();
    face.axisV = engine::Vector3::Cross(face.normal, face.axisU).Normalized();
    face.halfU = halfU;
    face.halfV = halfV;
    face.surface = surface;
    faces.push_back(face);
}

}  // namespace

RoomGeometry::RoomGeometry(const SimulatedRoom& room) {
    using engine::Vector3;
    for (size_t i = 0; i < room.surfaces.size(); ++i) {
        const RoomSurface& surface = room.surfaces[i];
        const int index = static_cast<int>(i);
        const Vector3 h = surface.size * 0.5f;
        if (surface.shape == SurfaceShape::Quad) {
            AddFace(_faces, surface.pose, Vector3::Zero(), Vector3::Up(), Vector3::Right(), h.x,
                    h.z, index);
            continue;
        }
        AddFace(_faces, surface.pose, {0, h.y, 0}, Vector3::Up(), Vector3::Right(), h.x, h.z,
                index);
        AddFace(_faces, surface.pose, {0, -h.y, 0}, Vector3::Down(), Vector3::Right(), h.x, h.z,
                index);
        // The side faces run U along z, which makes V vertical, so the half sizes are z and then
        // y.
        AddFace(_faces, surface.pose, {h.x, 0, 0}, Vector3::Right(), Vector3::Forward(), h.z, h.y,
                index);
        AddFace(_faces, surface.pose, {-h.x, 0, 0}, Vector3::Left(), Vector3::Forward(), h.z, h.y,
                index);
        AddFace(_faces, surface.pose, {0, 0, h.z}, Vector3::Forward(), Vector3::Right(), h.x, h.y,
                index);
        AddFace(_faces, surface.pose, {0, 0, -h.z}, Vector3::Back(), Vector3::Right(), h.x, h.y,
                index);
    }

    // Features scattered over each face by a fixed sequence, so that every run finds the same.
    uint64_t nextId = 1;
    for (size_t f = 0; f < _faces.size(); ++f) {
        const RoomFace& face = _faces[f];
        const float density = room.surfaces[static_cast<size_t>(face.surface)].featureDensity;
        // A 2 x 1 face has an area of 2, so a density of 10.4 gives floor(20.8) = 20 points. A
        // product below 1 gives none.
        const int count = static_cast<int>(std::floor(face.Area() * density));
        for (int k = 0; k < count; ++k) {
            // The face index fills the high half and the point number the low half, so no two
            // points share a seed.
            const uint64_t seed = MixBits((static_cast<uint64_t>(f) << 32) ^
                                          static_cast<uint64_t>(k));
            const float u = UnitFloat(seed) * 2.0f - 1.0f;
            const float v = UnitFloat(MixBits(seed)) * 2.0f - 1.0f;
            RoomFeature feature;
            feature.id = nextId++;
            // Just off the surface, so that its own face does not hide it.
            feature.position = face.center + face.axisU * (u * face.halfU * 0.97f) +
                               face.axisV * (v * face.halfV * 0.97f) + face.normal * 0.002f;
            feature.normal = face.normal;
            _features.push_back(feature);
        }
    }
    // These keep a zero normal, which makes the device skip its facing test for them.
    for (const engine::Vector3& point : room.featurePoints) {
        RoomFeature feature;
        feature.id = nextId++;
        feature.position = point;
        _features.push_back(feature);
    }
}

bool RoomGeometry::Blocked(engine::Vector3 from, engine::Vector3 to) const {
    const engine::Vector3 segment = to - from;
    for (const RoomFace& face : _faces) {
        const float a = engine::Vector3::Dot(from - face.center, face.normal);
        const float b = engine::Vector3::Dot(to - face.center, face.normal);
        // Both ends on one side (or touching): the segment cannot cross this face.
        if ((a >= -1e-5f && b >= -1e-5f) || (a <= 1e-5f && b <= 1e-5f)) {
            continue;
        }
        // The check above leaves only ends on opposite sides, so a - b cannot be zero. Distances
        // of 3 and -1 give t = 0.75.
        const float t = a / (a - b);
        const engine::Vector3 hit = from + segment * t - face.center;
        // The plane is crossed at `hit`, but only a crossing inside the rectangle blocks. Either
        // side of a face blocks alike.
        if (std::abs(engine::Vector3::Dot(hit, face.axisU)) <= face.halfU &&
            std::abs(engine::Vector3::Dot(hit, face.axisV)) <= face.halfV) {
            return true;
        }
    }
    return false;
}

}  // namespace platform

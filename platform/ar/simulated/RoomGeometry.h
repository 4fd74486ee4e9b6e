#pragma once
// The room's surfaces as flat rectangular faces in room space (a quad is one face, a box six),
// for what the simulated phone computes from them: what blocks the view of a point, where
// feature points lie, and the meshes the camera image is drawn from.

#include "engine/base/math.h"

#include <cstdint>
#include <vector>

namespace platform {

struct SimulatedRoom;

struct RoomFace {
    engine::Vector3 center;
    // Unit vectors: the outward normal and the face's two in-plane axes.
    engine::Vector3 normal;
    engine::Vector3 axisU;
    engine::Vector3 axisV;
    float halfU = 0.0f;
    float halfV = 0.0f;
    // Index into SimulatedRoom::surfaces.
    int surface = 0;

    [[nodiscard]] float Area() const { return 4.0f * halfU * halfV; }
};

// A point of the room that the phone can pick out as a feature, with the surface it lies on.
struct RoomFeature {
    uint64_t id = 0;
    engine::Vector3 position;
    // Unit; zero for points given without a surface.
    engine::Vector3 normal;
};

class RoomGeometry {
public:
    explicit RoomGeometry(const SimulatedRoom& room);

    [[nodiscard]] const std::vector<RoomFace>& Faces() const { return _faces; }
    [[nodiscard]] const std::vector<RoomFeature>& Features() const { return _features; }

    // True when the open segment from `from` to `to` crosses a face.
    [[nodiscard]] bool Blocked(engine::Vector3 from, engine::Vector3 to) const;

private:
    std::vector<RoomFace> _faces;
    std::vector<RoomFeature> _features;
};

// A fixed 64-bit mix (splitmix64), for values that must be the same on every run.
[[nodiscard]] uint64_t MixBits(uint64_t value);
// A number in [0, 1) from the bits.
[[nodiscard]] float UnitFloat(uint64_t bits);

}  // namespace platform

#pragma once
// The AR session framework's small value types: trackable ids, poses, hit-test types, tracking
// and session states, plane alignments and occlusion modes. Shared by the framework's components
// and the devices under them.

#include "engine/base/math.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace platform {

// A 128-bit identifier of a trackable (plane, point cloud, anchor), unique within a session and
// never reused by a device after a reset. All zero is "no trackable".
struct TrackableId {
    uint64_t subId1 = 0;
    uint64_t subId2 = 0;

    [[nodiscard]] static constexpr TrackableId InvalidId() { return {}; }
    [[nodiscard]] constexpr bool IsValid() const { return subId1 != 0 || subId2 != 0; }
    // Sixteen hex digits, a dash, sixteen hex digits.
    [[nodiscard]] std::string ToString() const;
    friend constexpr bool operator==(const TrackableId&, const TrackableId&) = default;
    friend constexpr auto operator<=>(const TrackableId&, const TrackableId&) = default;
};
std::ostream& operator<<(std::ostream& os, const TrackableId& id);

// A position and a rotation (in session space unless said otherwise).
struct Pose {
    engine::Vector3 position;
    engine::Quaternion rotation = engine::Quaternion::Identity();

    [[nodiscard]] static constexpr Pose Identity() { return {}; }
    [[nodiscard]] engine::Vector3 Forward() const { return rotation * engine::Vector3::Forward(); }
    [[nodiscard]] engine::Vector3 Up() const { return rotation * engine::Vector3::Up(); }
    [[nodiscard]] engine::Vector3 Right() const { return rotation * engine::Vector3::Right(); }
    // `local` expressed in the space this pose is given in (this * local).
    [[nodiscard]] Pose Transform(const Pose& local) const {
        return {position + rotation * local.position, rotation * local.rotation};
    }
    [[nodiscard]] engine::Vector3 TransformPoint(engine::Vector3 local) const {
        return position + rotation * local;
    }
    [[nodiscard]] engine::Vector3 InverseTransformPoint(engine::Vector3 point) const {
        return engine::Quaternion::Inverse(rotation) * (point - position);
    }
    // The pose of the same thing seen from this pose's frame (inverse(this) * other).
    [[nodiscard]] Pose InverseTransform(const Pose& other) const {
        const engine::Quaternion inverse = engine::Quaternion::Inverse(rotation);
        return {inverse * (other.position - position), inverse * other.rotation};
    }
    [[nodiscard]] Pose Inverse() const {
        const engine::Quaternion inverse = engine::Quaternion::Inverse(rotation);
        return {inverse * -position, inverse};
    }
    friend constexpr bool operator==(const Pose& a, const Pose& b) {
        return a.position == b.position && a.rotation == b.rotation;
    }
};
std::ostream& operator<<(std::ostream& os, const Pose& pose);

// Hit-test types, as bit flags.
enum class TrackableType : uint32_t {
    None = 0,
    // Inside the detected outline of a plane.
    PlaneWithinPolygon = 1,
    // Inside the plane's bounding rectangle.
    PlaneWithinBounds = 2,
    // Anywhere on the plane's infinite extension.
    PlaneWithinInfinity = 4,
    PlaneEstimated = 8,
    Planes = 15,
    FeaturePoint = 16,
    All = 31,
};
[[nodiscard]] constexpr TrackableType operator|(TrackableType a, TrackableType b) {
    return static_cast<TrackableType>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
[[nodiscard]] constexpr TrackableType operator&(TrackableType a, TrackableType b) {
    return static_cast<TrackableType>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
[[nodiscard]] constexpr bool HasAny(TrackableType set, TrackableType flags) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flags)) != 0;
}

enum class TrackingState {
    None,     // not tracked: its pose is not known
    Limited,  // tracked with reduced quality; poses may be stale
    Tracking,
};
[[nodiscard]] std::string_view ToString(TrackingState state);

enum class ArSessionState {
    None,          // no session (no device, or the session component is off)
    Initializing,  // started or reset, not yet tracking
    Tracking,
    Limited,  // tracking lost or degraded; planes and anchors keep their last poses
};
[[nodiscard]] std::string_view ToString(ArSessionState state);

enum class PlaneAlignment {
    None,  // not aligned with gravity
    HorizontalUp,
    HorizontalDown,
    Vertical,
};
[[nodiscard]] std::string_view ToString(PlaneAlignment alignment);
[[nodiscard]] constexpr bool IsHorizontal(PlaneAlignment alignment) {
    return alignment == PlaneAlignment::HorizontalUp || alignment == PlaneAlignment::HorizontalDown;
}

// Occlusion modes, from off to the device's best.
enum class EnvironmentDepthMode { Disabled, Fastest, Medium, Best };
enum class HumanSegmentationStencilMode { Disabled, Fastest, Best };
enum class HumanSegmentationDepthMode { Disabled, Fastest, Best };

// What a device's occlusion support offers.
struct OcclusionSupport {
    bool environmentDepthImage = false;
    bool humanSegmentationStencilImage = false;
    bool humanSegmentationDepthImage = false;
    friend constexpr bool operator==(const OcclusionSupport&, const OcclusionSupport&) = default;
};

// Occlusion modes asked for (or running).
struct ArOcclusionRequest {
    EnvironmentDepthMode environmentDepth = EnvironmentDepthMode::Disabled;
    HumanSegmentationStencilMode humanStencil = HumanSegmentationStencilMode::Disabled;
    HumanSegmentationDepthMode humanDepth = HumanSegmentationDepthMode::Disabled;
    friend constexpr bool operator==(const ArOcclusionRequest&,
                                     const ArOcclusionRequest&) = default;
};

}  // namespace platform

template <>
struct std::hash<platform::TrackableId> {
    size_t operator()(const platform::TrackableId& id) const noexcept {
        return std::hash<uint64_t>()(id.subId1 * 0x9E3779B97F4A7C15ull ^ id.subId2);
    }
};

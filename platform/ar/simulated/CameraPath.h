#pragma once
// Where a simulated phone's camera is over time: room poses at key times, with positions moved
// linearly and rotations turned along the shortest arc between keys. Before the first key the
// camera holds the first pose, after the last one the last pose.
//
// JSON form (a scenario's camera path):
//   {"keys": [{"at": 0, "position": [0, 1.4, -2], "lookAt": [0, 0, 0.5]},
//             {"at": 3, "position": [0.5, 1.4, -2], "euler": [30, 10, 0]}]}
// Each key takes "lookAt" (a point to face, world up kept up), "euler" or "rotation"; keys come
// in increasing time. ParseCameraPath is as strict as the room reader (CameraPathError).

#include "platform/ar/ArTypes.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CameraPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CameraPathKey {
    float at = 0.0f;  // seconds from the path's start
    Pose pose;        // room pose
};

class CameraPath {
public:
    static constexpr size_t MaxKeys = 100000;

    CameraPath() = default;
    // Keys must come in increasing time (std::invalid_argument otherwise).
    explicit CameraPath(std::vector<CameraPathKey> keys);

    // A camera at `position` looking at `target`, world up kept up.
    [[nodiscard]] static Pose LookAt(engine::Vector3 position, engine::Vector3 target);

    [[nodiscard]] bool Empty() const { return _keys.empty(); }
    [[nodiscard]] const std::vector<CameraPathKey>& Keys() const { return _keys; }
    // Seconds of the last key (0 for an empty path).
    [[nodiscard]] float Duration() const;
    // The pose at `seconds`; identity for an empty path.
    [[nodiscard]] Pose Sample(double seconds) const;

private:
    std::vector<CameraPathKey> _keys;
};

[[nodiscard]] CameraPath ParseCameraPath(std::string_view json, const std::string& source);

}  // namespace platform

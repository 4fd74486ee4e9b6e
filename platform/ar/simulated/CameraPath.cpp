/*
 * Turns a list of timed poses into a camera pose for a given moment, and builds such a list from
 * JSON. The constructor refuses keys that are out of order, and the search and the division in
 * Sample rest on that strict order. The parser checks the keys one by one as it reads them, then
 * hands the finished list to the same constructor.
 */
#include "platform/ar/simulated/CameraPath.h"

#include "platform/ar/simulated/SimulatedRoom.h"
#include "platform/ar/simulated/detail/RoomJson.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform {

CameraPath::CameraPath(std::vector<CameraPathKey> keys) : _keys(std::move(keys)) {
    for (size_t i = 1; i < _keys.size(); ++i) {
        // The negated comparison also rejects a NaN beside another key, as well as two equal
        // times. Strict growth keeps the divisor in Sample above zero.
        if (!(_keys[i].at > _keys[i - 1].at)) {
            throw std::invalid_argument("CameraPath: keys must come in increasing time");
        }
    }
}

Pose CameraPath::LookAt(engine::Vector3 position, engine::Vector3 target) {
    return {position, engine::Quaternion::LookRotation(target - position, engine::Vector3::Up())};
}

float CameraPath::Duration() const {
    return _keys.empty() ? 0.0f : _keys.back().at;
}

Pose CameraPath::Sample(double seconds) const {
    if (_keys.empty()) {
        return Pose::Identity();
    }
    if (seconds <= _keys.front().at) {
        return _keys.front().pose;
    }
    if (seconds >= _keys.back().at) {
        return _keys.back().pose;
    }
    // Finds the first key strictly later than `seconds`. The early returns above leave only times
    // between the first and last key, so `next` has a key before it and is not end().
    auto next = std::upper_bound(_keys.begin(), _keys.end(), seconds,
                                 [](double t, const CameraPathKey& key) { return t < key.at; });
    auto previous = next - 1;
    // With keys at 0 and 3, a time of 1.5 gives t = 0.5.
    const float t = static_cast<float>((seconds - previous->at) / (next->at - previous->at));
    return {engine::Vector3::LerpUnclamped(previous->pose.position, next->pose.position, t),
            engine::Quaternion::Slerp(previous->pose.rotation, next->pose.rotation, t)};
}

CameraPath ParseCameraPath(std::string_view json, const std::string& source) {
    return detail::ReadJsonDocument<CameraPathError>(
        "camera path", source, json, [](const engine::JsonReader& document) {
            document.RequireOnlyKeys({"keys"});
            const engine::JsonReader keys = document.Get("keys");
            // At least one key is required, because the device takes an empty path to mean that no
            // path is set.
            keys.RequireArray(1, CameraPath::MaxKeys);
            std::vector<CameraPathKey> out;
            out.reserve(keys.Size());
            for (const engine::JsonReader& key : keys.Items()) {
                key.RequireOnlyKeys({"at", "position", "lookAt", "euler", "rotation"});
                const engine::JsonReader at = key.Get("at");
                CameraPathKey parsed;
                parsed.at = at.Float(0.0f, 1.0e7f);
                parsed.pose.position =
                    detail::ReadVector3(key.Get("position"), SimulatedRoom::MaxExtent);
                if (const auto lookAt = key.Find("lookAt")) {
                    if (key.Has("euler") || key.Has("rotation")) {
                        key.Fail("give one of \"lookAt\", \"euler\" and \"rotation\"");
                    }
                    const engine::Vector3 target =
                        detail::ReadVector3(*lookAt, SimulatedRoom::MaxExtent);
                    // A target on top of the position would leave LookAt without a direction to
                    // turn to.
                    if ((target - parsed.pose.position).Magnitude() < 1e-4f) {
                        lookAt->Refuse("a point other than the position");
                    }
                    parsed.pose = CameraPath::LookAt(parsed.pose.position, target);
                } else {
                    parsed.pose.rotation = detail::ReadRotation(key);
                }
                // The constructor would refuse this too, but here the complaint is tied to the
                // key's own `at` value.
                if (!out.empty() && !(parsed.at > out.back().at)) {
                    at.Refuse("a time after the previous key's");
                }
                out.push_back(parsed);
            }
            return CameraPath(std::move(out));
        });
}

}  // namespace platform

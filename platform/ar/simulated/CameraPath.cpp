#include "platform/ar/simulated/CameraPath.h"

#include "platform/ar/simulated/SimulatedRoom.h"
#include "platform/ar/simulated/detail/StrictJson.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform {

CameraPath::CameraPath(std::vector<CameraPathKey> keys) : _keys(std::move(keys)) {
    for (size_t i = 1; i < _keys.size(); ++i) {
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
    auto next = std::upper_bound(_keys.begin(), _keys.end(), seconds,
                                 [](double t, const CameraPathKey& key) { return t < key.at; });
    auto previous = next - 1;
    const float t = static_cast<float>((seconds - previous->at) / (next->at - previous->at));
    return {engine::Vector3::LerpUnclamped(previous->pose.position, next->pose.position, t),
            engine::Quaternion::Slerp(previous->pose.rotation, next->pose.rotation, t)};
}

CameraPath ParseCameraPath(std::string_view json, const std::string& source) {
    const detail::StrictJson reader(
        "camera path", source, [](const std::string& message) { throw CameraPathError(message); });
    const detail::Json document = reader.Parse(json);
    reader.RequireObject(document, "", {"keys"});
    const detail::Json& keys = reader.RequireArray(document, "keys", "", CameraPath::MaxKeys);
    if (keys.empty()) {
        reader.Fail("", "\"keys\" must hold at least one key");
    }
    std::vector<CameraPathKey> out;
    out.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string where = detail::ElementWhere("keys", i);
        const detail::Json& key = keys[i];
        reader.RequireObject(key, where, {"at", "position", "lookAt", "euler", "rotation"});
        if (!key.contains("at") || !key.contains("position")) {
            reader.Fail(where, "\"at\" and \"position\" are required");
        }
        CameraPathKey parsed;
        parsed.at = reader.Number(key["at"], where, "\"at\"", 0.0f, 1.0e7f);
        parsed.pose.position =
            reader.Vec3(key["position"], where, "\"position\"", SimulatedRoom::MaxExtent);
        if (key.contains("lookAt")) {
            if (key.contains("euler") || key.contains("rotation")) {
                reader.Fail(where, "give one of \"lookAt\", \"euler\" and \"rotation\"");
            }
            const engine::Vector3 target =
                reader.Vec3(key["lookAt"], where, "\"lookAt\"", SimulatedRoom::MaxExtent);
            if ((target - parsed.pose.position).Magnitude() < 1e-4f) {
                reader.Fail(where, "\"lookAt\" must not be the position itself");
            }
            parsed.pose = CameraPath::LookAt(parsed.pose.position, target);
        } else {
            parsed.pose.rotation = reader.Rotation(key, where);
        }
        if (i > 0 && !(parsed.at > out.back().at)) {
            reader.Fail(where, "keys must come in increasing time");
        }
        out.push_back(parsed);
    }
    return CameraPath(std::move(out));
}

}  // namespace platform

/*
 * Converts poses, points and directions between session space and the world, using the origin
 * object's current position and rotation. It also keeps the list of enabled origins, in which the
 * one enabled last is active. No conversion is cached, so moving the origin affects the very next
 * call.
 */
#include "platform/ar/ArSessionOrigin.h"

#include "engine/render/Camera.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {
std::vector<ArSessionOrigin*> s_enabledOrigins;
}

ArSessionOrigin::~ArSessionOrigin() {
    std::erase(s_enabledOrigins, this);
}

ArSessionOrigin* ArSessionOrigin::Active() {
    return s_enabledOrigins.empty() ? nullptr : s_enabledOrigins.back();
}

void ArSessionOrigin::OnEnable() {
    s_enabledOrigins.push_back(this);
}

void ArSessionOrigin::OnDisable() {
    std::erase(s_enabledOrigins, this);
}

void ArSessionOrigin::SetCamera(engine::Camera* camera) {
    _camera = camera;
}

Pose ArSessionOrigin::OriginPose() const {
    return {GetTransform().Position(), GetTransform().Rotation()};
}

Pose ArSessionOrigin::SessionToWorld(const Pose& session) const {
    return OriginPose().Transform(session);
}

Pose ArSessionOrigin::WorldToSession(const Pose& world) const {
    return OriginPose().InverseTransform(world);
}

engine::Vector3 ArSessionOrigin::SessionToWorldPoint(engine::Vector3 session) const {
    return OriginPose().TransformPoint(session);
}

engine::Vector3 ArSessionOrigin::WorldToSessionPoint(engine::Vector3 world) const {
    return OriginPose().InverseTransformPoint(world);
}

// A direction has no position, so only the rotation is undone. With an unrotated origin at (1, 0,
// 0), the world point (3, 0, 0) becomes (2, 0, 0), while the direction (3, 0, 0) stays as it is.
engine::Vector3 ArSessionOrigin::WorldToSessionDirection(engine::Vector3 world) const {
    return engine::Quaternion::Inverse(GetTransform().Rotation()) * world;
}

}  // namespace platform

#pragma once
// Where the session space sits in the scene: the origin object's position and rotation (its
// scale is ignored) map session poses to world poses. The AR camera and every trackable object
// (planes, the point cloud, anchors the framework creates) are its children, so their local
// poses are session poses. The managers live on the same object. Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "platform/ar/ArTypes.h"

namespace engine {
class Camera;
}

namespace platform {

class ArSessionOrigin final : public engine::Component {
public:
    ArSessionOrigin() = default;
    ~ArSessionOrigin() override;

    // The origin enabled last and still enabled; null when none.
    [[nodiscard]] static ArSessionOrigin* Active();

    // The AR camera (a child); null until set.
    [[nodiscard]] engine::Camera* Camera() const { return _camera.Get(); }
    void SetCamera(engine::Camera* camera);

    [[nodiscard]] Pose SessionToWorld(const Pose& session) const;
    [[nodiscard]] Pose WorldToSession(const Pose& world) const;
    [[nodiscard]] engine::Vector3 SessionToWorldPoint(engine::Vector3 session) const;
    [[nodiscard]] engine::Vector3 WorldToSessionPoint(engine::Vector3 world) const;
    [[nodiscard]] engine::Vector3 WorldToSessionDirection(engine::Vector3 world) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    [[nodiscard]] Pose OriginPose() const;
    engine::Handle<engine::Camera> _camera;
};

}  // namespace platform

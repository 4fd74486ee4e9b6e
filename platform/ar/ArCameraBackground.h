#pragma once
// Draws the camera image behind everything the AR camera renders: it keeps the camera's
// CameraBackground (adding one when missing) on a "Camera/Background" material whose "_MainTex"
// is the camera manager's image of the frame. Put on the AR camera beside ArCameraManager.

#include "engine/base/Connection.h"
#include "engine/scene/Component.h"
#include "engine/ui/UiEvent.h"

#include <memory>

namespace engine {
class Material;
}

namespace platform {

class ArCameraBackground final : public engine::Component {
public:
    ArCameraBackground() = default;
    ~ArCameraBackground() override;

    // The background material; its "_MainTex" is the camera image.
    [[nodiscard]] const std::shared_ptr<engine::Material>& GetMaterial() const { return _material; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Refresh();

    std::shared_ptr<engine::Material> _material;
    engine::Connection _listener;  // to the camera manager's frameReceived, while enabled
};

}  // namespace platform

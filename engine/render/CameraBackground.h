#pragma once
// Put beside a Camera: its material is drawn over the camera's whole target before anything else
// of that camera (after the clear), without depth. In AR the platform sets a material whose
// "_MainTex" is the camera image; anything with a full-screen shader ("Camera/Background") or a
// plain textured one works.

#include "engine/scene/Component.h"

#include <memory>

namespace engine {

class Material;

class CameraBackground final : public Component {
public:
    CameraBackground() = default;
    explicit CameraBackground(std::shared_ptr<Material> material)
        : _material(std::move(material)) {}

    // Null draws no background.
    [[nodiscard]] const std::shared_ptr<Material>& GetMaterial() const { return _material; }
    void SetMaterial(std::shared_ptr<Material> material) { _material = std::move(material); }

private:
    std::shared_ptr<Material> _material;
};

}  // namespace engine

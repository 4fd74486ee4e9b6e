#pragma once
// Named values for drawing: colours, vectors, floats and textures keyed by shader property id.
// Materials keep theirs in one; renderers may carry one more that overrides the material's values
// for that renderer only (so a shared material stays shared, as for a plane's highlight colour).
// Texture offset and scale live in the vector "<texture>_ST" = (scale.x, scale.y, offset.x,
// offset.y).

#include "engine/base/math.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

class Texture;

class MaterialPropertyBlock {
public:
    void SetColor(int id, Color value);
    void SetColor(std::string_view name, Color value);
    void SetVector(int id, Vector4 value);
    void SetVector(std::string_view name, Vector4 value);
    void SetFloat(int id, float value);
    void SetFloat(std::string_view name, float value);
    // Null clears the texture.
    void SetTexture(int id, std::shared_ptr<Texture> texture);
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);

    // Colours and vectors share one slot per id.
    [[nodiscard]] std::optional<Vector4> FindVector(int id) const;
    [[nodiscard]] std::optional<float> FindFloat(int id) const;
    // Null when no texture is set for the id.
    [[nodiscard]] const std::shared_ptr<Texture>* FindTexture(int id) const;

    // Zero (clear black) when unset, as common engines answer.
    [[nodiscard]] Color GetColor(int id) const;
    [[nodiscard]] Color GetColor(std::string_view name) const;
    [[nodiscard]] Vector4 GetVector(int id) const;
    [[nodiscard]] float GetFloat(int id) const;
    [[nodiscard]] std::shared_ptr<Texture> GetTexture(int id) const;
    [[nodiscard]] bool HasProperty(int id) const;

    void Clear();
    [[nodiscard]] bool IsEmpty() const;

private:
    std::vector<std::pair<int, Vector4>> _vectors;
    std::vector<std::pair<int, float>> _floats;
    std::vector<std::pair<int, std::shared_ptr<Texture>>> _textures;
};

}  // namespace engine

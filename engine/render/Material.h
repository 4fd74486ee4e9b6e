#pragma once
// A shader plus the values it draws with. Materials are shared assets (`std::shared_ptr`): many
// renderers may draw with one; a renderer's `material()` is its own copy. Copying a material
// copies its values (textures are shared, not duplicated). Unset values read as the shader's
// defaults (white colours, identity texture transforms, a white texture, zero floats).

#include "engine/base/math.h"
#include "engine/render/MaterialPropertyBlock.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Shader;
class Texture;

class Material {
public:
    // Throws GraphicsError (InvalidArgument) for a null shader.
    explicit Material(std::shared_ptr<Shader> shader);
    // A material on the built-in shader of that name; GraphicsError (InvalidArgument) when the
    // name is not one of them.
    [[nodiscard]] static std::shared_ptr<Material> Create(std::string_view shaderName);
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    [[nodiscard]] const std::shared_ptr<Shader>& GetShader() const { return _shader; }
    void SetShader(std::shared_ptr<Shader> shader);
    [[nodiscard]] const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    // The shader's queue unless one was set; -1 goes back to the shader's.
    [[nodiscard]] int RenderQueue() const;
    void SetRenderQueue(int queue) { _renderQueue = queue; }

    void SetColor(int id, Color value) { _values.SetColor(id, value); }
    void SetColor(std::string_view name, Color value) { _values.SetColor(name, value); }
    [[nodiscard]] Color GetColor(int id) const;
    [[nodiscard]] Color GetColor(std::string_view name) const;
    void SetVector(int id, Vector4 value) { _values.SetVector(id, value); }
    void SetVector(std::string_view name, Vector4 value) { _values.SetVector(name, value); }
    [[nodiscard]] Vector4 GetVector(int id) const;
    [[nodiscard]] Vector4 GetVector(std::string_view name) const;
    void SetFloat(int id, float value) { _values.SetFloat(id, value); }
    void SetFloat(std::string_view name, float value) { _values.SetFloat(name, value); }
    [[nodiscard]] float GetFloat(int id) const { return _values.GetFloat(id); }
    [[nodiscard]] float GetFloat(std::string_view name) const;
    void SetTexture(int id, std::shared_ptr<Texture> texture);
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    // Null when none is set (the shader then samples white).
    [[nodiscard]] std::shared_ptr<Texture> GetTexture(int id) const {
        return _values.GetTexture(id);
    }
    [[nodiscard]] std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    // Offset and scale of a texture property, stored in "<name>_ST".
    void SetTextureOffset(std::string_view name, Vector2 offset);
    void SetTextureScale(std::string_view name, Vector2 scale);
    [[nodiscard]] Vector2 GetTextureOffset(std::string_view name) const;
    [[nodiscard]] Vector2 GetTextureScale(std::string_view name) const;

    // Whether the shader reads the property or a value is set for it.
    [[nodiscard]] bool HasProperty(int id) const;
    [[nodiscard]] bool HasProperty(std::string_view name) const;

    // "_BaseColor" and "_MainTex" shortcuts.
    [[nodiscard]] Color GetColor() const;
    void SetColor(Color value);
    [[nodiscard]] std::shared_ptr<Texture> MainTexture() const;
    void SetMainTexture(std::shared_ptr<Texture> texture);
    [[nodiscard]] Vector2 MainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void SetMainTextureOffset(Vector2 offset) { SetTextureOffset("_MainTex", offset); }
    [[nodiscard]] Vector2 MainTextureScale() const { return GetTextureScale("_MainTex"); }
    void SetMainTextureScale(Vector2 scale) { SetTextureScale("_MainTex", scale); }

    // The values set on this material (what the shader's defaults are overridden with).
    [[nodiscard]] const MaterialPropertyBlock& Values() const { return _values; }

private:
    std::shared_ptr<Shader> _shader;
    std::string _name;
    int _renderQueue = -1;
    MaterialPropertyBlock _values;
};

// The value a shader uses for a property nobody set: white for colours, (1, 1, 0, 0) for "_ST"
// vectors, zero otherwise.
[[nodiscard]] Vector4 DefaultVectorFor(int propertyId);

}  // namespace engine

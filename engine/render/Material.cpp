/*
 * Stores a material's own property values over a shader and answers reads with the stored value
 * or, for vectors and colours, a default chosen from the property's name. Name overloads turn the
 * name into an id first, and colours are read through the vector path. Texture scale and offset
 * share one vector, named after the texture with "_ST" added, so setting one must read the other
 * back.
 */
#include "engine/render/Material.h"

#include "engine/render/GraphicsError.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

#include <fmt/format.h>

namespace engine {

namespace {

std::string StName(std::string_view texture) {
    return std::string(texture) + "_ST";
}

}  // namespace

// The suffix is tested first, so "_ColorMap_ST" gets scale 1 and offset 0, not white. The search
// for "Color" is case-sensitive, and names that match neither test get zeros.
Vector4 DefaultVectorFor(int propertyId) {
    std::string name = Shader::PropertyName(propertyId);
    if (name.size() > 3 && name.ends_with("_ST")) {
        return {1, 1, 0, 0};
    }
    if (name.find("Color") != std::string::npos) {
        return {1, 1, 1, 1};
    }
    return {0, 0, 0, 0};
}

Material::Material(std::shared_ptr<Shader> shader) : _shader(std::move(shader)) {
    // Null is refused here and in SetShader, so the other methods use _shader without checking it.
    if (!_shader) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument, "Material: no shader");
    }
    _name = _shader->Name();
}

std::shared_ptr<Material> Material::Create(std::string_view shaderName) {
    auto shader = Shader::Find(shaderName);
    if (!shader) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            fmt::format("Material: no shader named \"{}\"", shaderName));
    }
    return std::make_shared<Material>(std::move(shader));
}

void Material::SetShader(std::shared_ptr<Shader> shader) {
    if (!shader) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument, "Material::SetShader: no shader");
    }
    // Only the shader changes: the values already set, the name and any queue override stay.
    _shader = std::move(shader);
}

int Material::RenderQueue() const {
    // A negative _renderQueue means no override, and the shader's queue applies.
    return _renderQueue >= 0 ? _renderQueue : _shader->RenderQueue();
}

Color Material::GetColor(int id) const {
    Vector4 v = GetVector(id);
    return {v.x, v.y, v.z, v.w};
}
Color Material::GetColor(std::string_view name) const {
    return GetColor(Shader::PropertyToID(name));
}

Vector4 Material::GetVector(int id) const {
    return _values.FindVector(id).value_or(DefaultVectorFor(id));
}
Vector4 Material::GetVector(std::string_view name) const {
    return GetVector(Shader::PropertyToID(name));
}
float Material::GetFloat(std::string_view name) const {
    return GetFloat(Shader::PropertyToID(name));
}

void Material::SetTexture(int id, std::shared_ptr<Texture> texture) {
    _values.SetTexture(id, std::move(texture));
}
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    _values.SetTexture(name, std::move(texture));
}
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    return GetTexture(Shader::PropertyToID(name));
}

void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
    int id = Shader::PropertyToID(StName(name));
    Vector4 st = GetVector(id);
    // x and y hold the scale, z and w the offset. An offset of (0.25, 0) on an untouched
    // "_MainTex" stores (1, 1, 0.25, 0), as the default supplies the scale.
    _values.SetVector(id, {st.x, st.y, offset.x, offset.y});
}

void Material::SetTextureScale(std::string_view name, Vector2 scale) {
    int id = Shader::PropertyToID(StName(name));
    Vector4 st = GetVector(id);
    // Keeps the offset already in z and w.
    _values.SetVector(id, {scale.x, scale.y, st.z, st.w});
}

Vector2 Material::GetTextureOffset(std::string_view name) const {
    Vector4 st = GetVector(Shader::PropertyToID(StName(name)));
    return {st.z, st.w};
}

Vector2 Material::GetTextureScale(std::string_view name) const {
    Vector4 st = GetVector(Shader::PropertyToID(StName(name)));
    return {st.x, st.y};
}

bool Material::HasProperty(int id) const {
    // True also for a value set on this material that its shader does not declare.
    return _shader->HasProperty(id) || _values.HasProperty(id);
}
bool Material::HasProperty(std::string_view name) const {
    return HasProperty(Shader::PropertyToID(name));
}

Color Material::GetColor() const {
    // White until set, because the name contains "Color".
    return GetColor("_BaseColor");
}
void Material::SetColor(Color value) {
    SetColor("_BaseColor", value);
}
std::shared_ptr<Texture> Material::MainTexture() const {
    return GetTexture("_MainTex");
}
void Material::SetMainTexture(std::shared_ptr<Texture> texture) {
    SetTexture("_MainTex", std::move(texture));
}

}  // namespace engine

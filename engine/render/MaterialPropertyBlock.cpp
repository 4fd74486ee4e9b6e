/*
 * Keeps shader values in three unsorted lists of (id, value) pairs, one each for vectors, floats
 * and textures, searched from the front. Overloads taking a name turn it into an id with
 * Shader::PropertyToID and pass it to the overload taking an id. Setters store through Put, which
 * holds each list to one entry per id. The Find functions tell an unset value from a zero one; the
 * Get functions build on them and answer zero or null.
 */
#include "engine/render/MaterialPropertyBlock.h"

#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

#include <algorithm>

namespace engine {

namespace {

template <typename T>
T* FindIn(std::vector<std::pair<int, T>>& values, int id) {
    for (auto& [key, value] : values) {
        if (key == id) {
            return &value;
        }
    }
    return nullptr;
}

template <typename T>
const T* FindIn(const std::vector<std::pair<int, T>>& values, int id) {
    for (const auto& [key, value] : values) {
        if (key == id) {
            return &value;
        }
    }
    return nullptr;
}

// Overwrites in place when the id is present, so a list never holds an id twice. FindIn relies on
// this, as it stops at the first match.
template <typename T>
void Put(std::vector<std::pair<int, T>>& values, int id, T value) {
    if (T* existing = FindIn(values, id)) {
        *existing = std::move(value);
    } else {
        values.emplace_back(id, std::move(value));
    }
}

}  // namespace

void MaterialPropertyBlock::SetColor(int id, Color value) {
    // Red, green, blue and alpha become x, y, z and w, so a colour (1, 0.5, 0, 1) reads back
    // through GetVector as the same four numbers.
    Put(_vectors, id, Vector4(value.r, value.g, value.b, value.a));
}
void MaterialPropertyBlock::SetColor(std::string_view name, Color value) {
    SetColor(Shader::PropertyToID(name), value);
}
void MaterialPropertyBlock::SetVector(int id, Vector4 value) {
    Put(_vectors, id, value);
}
void MaterialPropertyBlock::SetVector(std::string_view name, Vector4 value) {
    SetVector(Shader::PropertyToID(name), value);
}
void MaterialPropertyBlock::SetFloat(int id, float value) {
    Put(_floats, id, value);
}
void MaterialPropertyBlock::SetFloat(std::string_view name, float value) {
    SetFloat(Shader::PropertyToID(name), value);
}

void MaterialPropertyBlock::SetTexture(int id, std::shared_ptr<Texture> texture) {
    if (!texture) {
        // The entry is removed instead of being kept with a null pointer, so HasProperty and
        // IsEmpty stop counting it. Removing an id that was never set does nothing.
        std::erase_if(_textures, [id](const auto& entry) { return entry.first == id; });
        return;
    }
    Put(_textures, id, std::move(texture));
}
void MaterialPropertyBlock::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    SetTexture(Shader::PropertyToID(name), std::move(texture));
}

std::optional<Vector4> MaterialPropertyBlock::FindVector(int id) const {
    if (const Vector4* value = FindIn(_vectors, id)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<float> MaterialPropertyBlock::FindFloat(int id) const {
    if (const float* value = FindIn(_floats, id)) {
        return *value;
    }
    return std::nullopt;
}

const std::shared_ptr<Texture>* MaterialPropertyBlock::FindTexture(int id) const {
    // The result points into the list itself, so it holds only until the next SetTexture or Clear
    // changes that list.
    return FindIn(_textures, id);
}

Color MaterialPropertyBlock::GetColor(int id) const {
    Vector4 v = GetVector(id);
    return {v.x, v.y, v.z, v.w};
}
Color MaterialPropertyBlock::GetColor(std::string_view name) const {
    return GetColor(Shader::PropertyToID(name));
}
Vector4 MaterialPropertyBlock::GetVector(int id) const {
    return FindVector(id).value_or(Vector4(0, 0, 0, 0));
}
float MaterialPropertyBlock::GetFloat(int id) const {
    return FindFloat(id).value_or(0.0f);
}
std::shared_ptr<Texture> MaterialPropertyBlock::GetTexture(int id) const {
    const auto* texture = FindTexture(id);
    return texture != nullptr ? *texture : nullptr;
}

bool MaterialPropertyBlock::HasProperty(int id) const {
    // The lists are independent: one id may have a vector, a float and a texture at once, and any
    // of them is enough.
    return FindIn(_vectors, id) != nullptr || FindIn(_floats, id) != nullptr ||
           FindIn(_textures, id) != nullptr;
}

void MaterialPropertyBlock::Clear() {
    _vectors.clear();
    _floats.clear();
    _textures.clear();
}

bool MaterialPropertyBlock::IsEmpty() const {
    return _vectors.empty() && _floats.empty() && _textures.empty();
}

}  // namespace engine

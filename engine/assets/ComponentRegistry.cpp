#include "engine/assets/ComponentRegistry.h"

#include "engine/assets/AssetError.h"
#include "engine/physics/BoxCollider.h"
#include "engine/scene/Transform.h"

#include <fmt/format.h>

#include <cmath>

namespace engine {

namespace {

bool IsFiniteNumber(const nlohmann::ordered_json& value) {
    return value.is_number() && std::isfinite(value.get<double>());
}

}  // namespace

const nlohmann::ordered_json* ComponentFields::Find(std::string_view name) const {
    auto it = _fields.find(std::string(name));
    if (it == _fields.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

bool ComponentFields::Has(std::string_view name) const {
    return Find(name) != nullptr;
}

void ComponentFields::Fail(std::string_view name, const char* expected) const {
    throw AssetError(AssetErrorKind::Instantiate,
                     fmt::format("field \"{}\" must be {}", name, expected));
}

bool ComponentFields::Bool(std::string_view name, bool fallback) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_boolean()) {
        Fail(name, "true or false");
    }
    return value->get<bool>();
}

int ComponentFields::Int(std::string_view name, int fallback) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_number_integer() || value->get<std::int64_t>() < INT32_MIN ||
        value->get<std::int64_t>() > INT32_MAX) {
        Fail(name, "a 32-bit integer");
    }
    return value->get<int>();
}

float ComponentFields::Float(std::string_view name, float fallback) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return fallback;
    }
    if (!IsFiniteNumber(*value)) {
        Fail(name, "a finite number");
    }
    return value->get<float>();
}

std::string ComponentFields::String(std::string_view name, std::string fallback) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_string()) {
        Fail(name, "a string");
    }
    return value->get<std::string>();
}

std::vector<std::string> ComponentFields::Strings(std::string_view name) const {
    const auto* value = Find(name);
    std::vector<std::string> out;
    if (value == nullptr) {
        return out;
    }
    if (!value->is_array()) {
        Fail(name, "an array of strings");
    }
    for (const auto& item : *value) {
        if (!item.is_string()) {
            Fail(name, "an array of strings");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

Vector2 ComponentFields::Vec2(std::string_view name, Vector2 fallback) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_array() || value->size() != 2 || !IsFiniteNumber((*value)[0]) ||
        !IsFiniteNumber((*value)[1])) {
        Fail(name, "[x, y]");
    }
    return {(*value)[0].get<float>(), (*value)[1].get<float>()};
}

Vector3 ComponentFields::Vec3(std::string_view name, Vector3 fallback) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_array() || value->size() != 3) {
        Fail(name, "[x, y, z]");
    }
    for (const auto& item : *value) {
        if (!IsFiniteNumber(item)) {
            Fail(name, "[x, y, z]");
        }
    }
    return {(*value)[0].get<float>(), (*value)[1].get<float>(), (*value)[2].get<float>()};
}

Quaternion ComponentFields::Quat(std::string_view name, Quaternion fallback) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_array() || value->size() != 4) {
        Fail(name, "[x, y, z, w]");
    }
    for (const auto& item : *value) {
        if (!IsFiniteNumber(item)) {
            Fail(name, "[x, y, z, w]");
        }
    }
    return Quaternion::Normalize({(*value)[0].get<float>(), (*value)[1].get<float>(),
                                  (*value)[2].get<float>(), (*value)[3].get<float>()});
}

engine::Color ComponentFields::Color(std::string_view name, engine::Color fallback) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_array() || (value->size() != 3 && value->size() != 4)) {
        Fail(name, "[r, g, b] or [r, g, b, a]");
    }
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < value->size(); ++i) {
        if (!IsFiniteNumber((*value)[i])) {
            Fail(name, "[r, g, b] or [r, g, b, a]");
        }
        c[i] = (*value)[i].get<float>();
    }
    return {c[0], c[1], c[2], c[3]};
}

GameObject* ComponentFields::Resolve(std::string_view field, const std::string& path) const {
    if (path.empty() || path == ".") {
        return &_root;
    }
    Transform* found = _root.GetTransform().Find(path);
    if (found == nullptr) {
        throw AssetError(
            AssetErrorKind::Instantiate,
            fmt::format("field \"{}\" names \"{}\", which is not in the instance", field, path));
    }
    return &found->GetGameObject();
}

GameObject* ComponentFields::Object(std::string_view name) const {
    const auto* value = Find(name);
    if (value == nullptr) {
        return nullptr;
    }
    if (!value->is_string()) {
        Fail(name, "a path string");
    }
    return Resolve(name, value->get<std::string>());
}

std::vector<GameObject*> ComponentFields::Objects(std::string_view name) const {
    std::vector<GameObject*> out;
    for (const auto& path : Strings(name)) {
        out.push_back(Resolve(name, path));
    }
    return out;
}

void ComponentRegistry::Register(std::string typeName, Create create, Apply apply) {
    _registrations[std::move(typeName)] = Registration{std::move(create), std::move(apply)};
}

bool ComponentRegistry::Contains(std::string_view typeName) const {
    return _registrations.find(typeName) != _registrations.end();
}

const ComponentRegistry::Registration* ComponentRegistry::Find(std::string_view typeName) const {
    auto it = _registrations.find(typeName);
    return it == _registrations.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, registration] : _registrations) {
        names.push_back(name);
    }
    return names;
}

void RegisterEngineComponents(ComponentRegistry& registry) {
    registry.Register<BoxCollider>("BoxCollider",
                                   [](BoxCollider& collider, const ComponentFields& fields) {
                                       collider.SetCenter(fields.Vec3("center", Vector3::Zero()));
                                       collider.SetSize(fields.Vec3("size", Vector3::One()));
                                   });
}

}  // namespace engine

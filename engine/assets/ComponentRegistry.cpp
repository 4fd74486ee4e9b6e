/*
 * Reads a template component's JSON fields as typed values, and keeps the table of component types
 * by name. The typed readers go through ReadField, which chooses between the fallback and the
 * field and translates read errors; object references are read as strings first and then looked up
 * from the instance root. ComponentFields keeps references to the JSON and the root, so both must
 * outlive it. RegisterEngineComponents joins the two halves: its callback takes values from the
 * fields and sets them on the collider.
 */
#include "engine/assets/ComponentRegistry.h"

#include "engine/assets/AssetError.h"
#include "engine/base/JsonReader.h"
#include "engine/physics/BoxCollider.h"
#include "engine/scene/Transform.h"

#include <fmt/format.h>

namespace engine {

namespace {

// A field that is there must have its type: the refusal is an instantiation error naming the
// field ("fields.speed: expected a finite number within the float range, got a string").
template <typename T, typename ReadValue>
T ReadField(const nlohmann::ordered_json& fields, std::string_view name, T fallback,
            ReadValue read) {
    // JSON that is not an object counts as having no fields, so the readers return their fallbacks
    // instead of failing.
    if (!fields.is_object()) {
        return fallback;
    }
    try {
        // Starting the key path at "fields" is what puts that prefix in the error text.
        const auto field = OrderedJsonReader(fields, "fields").Find(name);
        return field ? read(*field) : std::move(fallback);
    } catch (const JsonReadError& error) {
        // Only read errors are translated; any other exception passes through unchanged.
        throw AssetError(AssetErrorKind::Instantiate, error.what());
    }
}

}  // namespace

bool ComponentFields::Has(std::string_view name) const {
    return _fields.is_object() && OrderedJsonReader(_fields).Has(name);
}

bool ComponentFields::Bool(std::string_view name, bool fallback) const {
    return ReadField(_fields, name, fallback,
                     [](const OrderedJsonReader& field) { return field.Bool(); });
}

int ComponentFields::Int(std::string_view name, int fallback) const {
    return ReadField(_fields, name, fallback,
                     [](const OrderedJsonReader& field) { return field.Int(); });
}

float ComponentFields::Float(std::string_view name, float fallback) const {
    return ReadField(_fields, name, fallback,
                     [](const OrderedJsonReader& field) { return field.Float(); });
}

std::string ComponentFields::String(std::string_view name, std::string fallback) const {
    return ReadField(_fields, name, std::move(fallback),
                     [](const OrderedJsonReader& field) { return field.String(); });
}

std::vector<std::string> ComponentFields::Strings(std::string_view name) const {
    // An absent field gives an empty list, while a single item that is not a string fails the
    // whole field.
    return ReadField(_fields, name, std::vector<std::string>{}, [](const OrderedJsonReader& field) {
        std::vector<std::string> out;
        for (const OrderedJsonReader& item : field.Items()) {
            out.push_back(item.String());
        }
        return out;
    });
}

Vector2 ComponentFields::Vec2(std::string_view name, Vector2 fallback) const {
    return ReadField(_fields, name, fallback, [](const OrderedJsonReader& field) {
        const auto v = field.Floats(2);
        return Vector2{v[0], v[1]};
    });
}

Vector3 ComponentFields::Vec3(std::string_view name, Vector3 fallback) const {
    return ReadField(_fields, name, fallback, [](const OrderedJsonReader& field) {
        const auto v = field.Floats(3);
        return Vector3{v[0], v[1], v[2]};
    });
}

Quaternion ComponentFields::Quat(std::string_view name, Quaternion fallback) const {
    return ReadField(_fields, name, fallback, [](const OrderedJsonReader& field) {
        const auto v = field.Floats(4);
        // The template need not give unit length: [0, 0, 0, 2] becomes [0, 0, 0, 1]. A fallback is
        // returned as it was passed, without this step.
        return Quaternion::Normalize({v[0], v[1], v[2], v[3]});
    });
}

engine::Color ComponentFields::Color(std::string_view name, engine::Color fallback) const {
    return ReadField(_fields, name, fallback, [](const OrderedJsonReader& field) {
        // The upper bound also keeps the loop below inside the four elements of c.
        field.RequireArray(3, 4);
        // Alpha starts at 1, so a colour of three numbers is opaque: [1, 0.5, 0] gives (1, 0.5, 0,
        // 1).
        float c[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < field.Size(); ++i) {
            c[i] = field.At(i).Float();
        }
        return engine::Color{c[0], c[1], c[2], c[3]};
    });
}

// The field name serves only the error message; the path alone decides the result. The root is
// handled before the search, so this never returns null: it finds an object or throws.
GameObject* ComponentFields::Resolve(std::string_view field, const std::string& path) const {
    if (path.empty() || path == ".") {
        return &_root;
    }
    Transform* found = _root.GetTransform().Find(path);
    if (found == nullptr) {
        throw AssetError(AssetErrorKind::Instantiate,
                         fmt::format("fields.{}: \"{}\" is not in the instance", field, path));
    }
    return &found->GetGameObject();
}

GameObject* ComponentFields::Object(std::string_view name) const {
    // Presence must be tested first: String gives "" for an absent field, and Resolve would take
    // that for the root.
    if (!Has(name)) {
        return nullptr;
    }
    return Resolve(name, String(name));
}

std::vector<GameObject*> ComponentFields::Objects(std::string_view name) const {
    std::vector<GameObject*> out;
    // Results keep the order of the list, repeats included, and one path that is not found fails
    // the whole call.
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

// The pointer stays valid while other names are registered, because a std::map does not move its
// elements. Registering the same name again overwrites the registration it points to.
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
    // Both setters run even when the template leaves the fields out, so a collider without fields
    // gets centre zero and size one, whatever its constructor had set.
    registry.Register<BoxCollider>("BoxCollider",
                                   [](BoxCollider& collider, const ComponentFields& fields) {
                                       collider.SetCenter(fields.Vec3("center", Vector3::Zero()));
                                       collider.SetSize(fields.Vec3("size", Vector3::One()));
                                   });
}

}  // namespace engine

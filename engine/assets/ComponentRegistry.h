#pragma once
// The component types that object templates may name, with how to create each one and how to
// apply its template fields. The engine registers its own (RegisterEngineComponents); the module
// registers its components at start-up. Main thread only.
//
//   registry.Register<Spinner>("Spinner", [](Spinner& spinner, const ComponentFields& fields) {
//       spinner.speed = fields.Float("speed", 90.0f);
//       spinner.target = fields.Object("target");      // a path inside the same instance
//   });
//
// Instantiation creates every object and component of the tree first (under an inactive root, so
// no Awake runs yet), then applies the fields in tree order, so that a field may name any object
// of the instance; then it sets the enabled flags and activates the root.

#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The fields of one template component, with typed readers. A field of the wrong form throws
// AssetError (Instantiate) naming the field; the instantiation then fails and names the template,
// the node and the component.
class ComponentFields {
public:
    ComponentFields(const nlohmann::ordered_json& fields, GameObject& instanceRoot)
        : _fields(fields), _root(instanceRoot) {}

    [[nodiscard]] bool Has(std::string_view name) const;
    [[nodiscard]] const nlohmann::ordered_json& Json() const { return _fields; }

    [[nodiscard]] bool Bool(std::string_view name, bool fallback) const;
    [[nodiscard]] int Int(std::string_view name, int fallback) const;
    [[nodiscard]] float Float(std::string_view name, float fallback) const;
    [[nodiscard]] std::string String(std::string_view name, std::string fallback = {}) const;
    [[nodiscard]] std::vector<std::string> Strings(std::string_view name) const;
    [[nodiscard]] Vector2 Vec2(std::string_view name, Vector2 fallback) const;
    [[nodiscard]] Vector3 Vec3(std::string_view name, Vector3 fallback) const;
    // [x, y, z, w].
    [[nodiscard]] Quaternion Quat(std::string_view name, Quaternion fallback) const;
    // [r, g, b] or [r, g, b, a], each 0..1.
    [[nodiscard]] engine::Color Color(std::string_view name, engine::Color fallback) const;
    // A path inside the instance, relative to its root ("" or "." is the root itself,
    // "Indicators/First" a descendant). Null when the field is absent; throws when the path names
    // no object of the instance.
    [[nodiscard]] GameObject* Object(std::string_view name) const;
    [[nodiscard]] std::vector<GameObject*> Objects(std::string_view name) const;

private:
    [[nodiscard]] GameObject* Resolve(std::string_view field, const std::string& path) const;

    const nlohmann::ordered_json& _fields;
    GameObject& _root;
};

class ComponentRegistry {
public:
    using Create = std::function<Component*(GameObject&)>;
    using Apply = std::function<void(Component&, const ComponentFields&)>;

    struct Registration {
        Create create;
        Apply apply;  // may be empty: the component takes no fields
    };

    // Replaces a registration of the same name.
    void Register(std::string typeName, Create create, Apply apply = {});

    // A default-constructible component type.
    template <typename T>
    void Register(std::string typeName,
                  std::function<void(T&, const ComponentFields&)> apply = {}) {
        Apply typedApply;
        if (apply) {
            typedApply = [apply = std::move(apply)](Component& component,
                                                    const ComponentFields& fields) {
                apply(static_cast<T&>(component), fields);
            };
        }
        Register(
            std::move(typeName),
            [](GameObject& object) -> Component* { return object.AddComponent<T>().Get(); },
            std::move(typedApply));
    }

    [[nodiscard]] bool Contains(std::string_view typeName) const;
    [[nodiscard]] const Registration* Find(std::string_view typeName) const;
    // Registered names in name order.
    [[nodiscard]] std::vector<std::string> Names() const;

private:
    std::map<std::string, Registration, std::less<>> _registrations;
};

// The engine's own components: "BoxCollider" (fields "center" and "size", vectors in local
// metres).
void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace engine

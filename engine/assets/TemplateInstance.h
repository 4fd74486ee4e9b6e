#pragma once
// Marks the root of an object made by AssetCatalog::Instantiate: which template it came from and
// which catalogue holds the template for it. When the object is destroyed (by ReleaseInstance,
// with its scene, or by anyone) the template's reference is given back. Added by the catalogue
// only.

#include "engine/scene/Component.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {

class TemplateInstance final : public Component {
public:
    using ReleaseHook = std::function<void(const std::string& key)>;

    // `release` must be safe to call after the catalogue is gone (it holds a weak reference).
    TemplateInstance(std::string key, const void* owner, ReleaseHook release)
        : _key(std::move(key)), _owner(owner), _release(std::move(release)) {}

    // The catalogue key of the template.
    [[nodiscard]] const std::string& Key() const { return _key; }
    [[nodiscard]] const void* Owner() const { return _owner; }

    // Gives the reference back when the component's memory goes (which also covers objects that
    // were never active, whose OnDestroy does not run).
    ~TemplateInstance() override;

private:
    std::string _key;
    const void* _owner;
    ReleaseHook _release;
};

}  // namespace engine

#pragma once
// The components the template-button templates of the asset pack name: the placement button and
// the UI pieces a button template is made of (RegisterUiTemplateComponents). Registering again
// replaces the placement button.

namespace engine {
class ComponentRegistry;
}

namespace trelk {

void RegisterCreationComponents(engine::ComponentRegistry& registry);

}  // namespace trelk

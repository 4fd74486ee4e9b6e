#pragma once
// The components the template-button templates of the asset pack name: the placement button and
// the few UI pieces a button template is made of ("RectTransform" size, "UiImage" colour, "Text"
// text and size). Registering again replaces them.

namespace engine {
class ComponentRegistry;
}

namespace trelk {

void RegisterCreationComponents(engine::ComponentRegistry& registry);

}  // namespace trelk

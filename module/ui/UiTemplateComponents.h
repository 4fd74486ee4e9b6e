#pragma once
// The UI pieces the asset pack's templates are made of: "Canvas" (renderMode "WorldSpace",
// "ScreenSpaceOverlay" or "ScreenSpaceCamera", sortingOrder, size; a canvas's object takes no
// "RectTransform" entry of its own, which would be read before the mode), "RectTransform" (size),
// "UiImage" (colour, raycastTarget) and "Text" (text, font size). A type already registered is
// left as it is, so whichever subsystem registers first serves the others. Main thread (the
// catalogue's registry).

namespace engine {
class ComponentRegistry;
}

namespace trelk {

void RegisterUiTemplateComponents(engine::ComponentRegistry& registry);

}  // namespace trelk

/*
 * Builds UI objects in code. The other helpers go through the first CreateUiObject, which makes
 * sure that the new object has a RectTransform before anything else is set on it.
 */
#include "engine/ui/UiObjects.h"

#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

#include <stdexcept>

namespace engine {

Handle<GameObject> CreateUiObject(const std::string& name, Transform* parent) {
    Handle<GameObject> object =
        parent != nullptr ? GameObject::Create(name, *parent) : GameObject::Create(name);
    // A failed creation is passed on as an empty handle for the caller to check.
    if (object) {
        RequireRectTransform(*object);
    }
    return object;
}

Handle<GameObject> CreateUiObject(const std::string& name, GameObject& parent) {
    return CreateUiObject(name, &parent.GetTransform());
}

GameObject& CreateUiArea(const std::string& name, GameObject& parent, Vector2 anchorMin,
                         Vector2 anchorMax) {
    Handle<GameObject> object = CreateUiObject(name, parent);
    RectTransform& rect = *object->GetComponent<RectTransform>();
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetPivot({0.5f, 0.5f});
    rect.SetAnchoredPosition({0.0f, 0.0f});
    // With no size delta or offset, the anchors alone decide the area: (0, 0) to (0.5, 1) in an
    // 800 by 600 parent covers 400 by 600.
    rect.SetSizeDelta({0.0f, 0.0f});
    return *object;
}

Handle<Canvas> CreateCanvas(const std::string& name, RenderMode mode) {
    Handle<GameObject> object = CreateUiObject(name);
    if (!object) {
        return {};
    }
    Handle<Canvas> canvas = object->AddComponent<Canvas>();
    canvas->SetRenderMode(mode);
    return canvas;
}

}  // namespace engine

#pragma once
// Placing UI elements by screen rectangle in tests, whatever the fixture.

#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiObjects.h"

#include <string>

namespace engine::testing {

// A new UI object under `owner` covering `screen` (pixels, with the canvas at scale 1), anchored
// at the owner's lower-left corner.
inline Handle<GameObject> BoxAt(GameObject& owner, const std::string& name, Rect screen) {
    Handle<GameObject> object = CreateUiObject(name, owner);
    RectTransform& rect = *object->GetComponent<RectTransform>();
    rect.SetAnchors({0, 0}, {0, 0});
    rect.SetPivot({0, 0});
    const Rect parentScreen = owner.GetComponent<RectTransform>()->GetScreenRect();
    rect.SetAnchoredPosition({screen.x - parentScreen.x, screen.y - parentScreen.y});
    rect.SetSizeDelta({screen.width, screen.height});
    return object;
}

}  // namespace engine::testing

#pragma once
// Shortcuts for building UI trees in code (scene definitions, tests): objects that carry a
// RectTransform from the start.

#include "engine/scene/GameObject.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include <string>

namespace engine {

// A new object with a RectTransform, as the last child of `parent` (a root when null).
Handle<GameObject> CreateUiObject(const std::string& name, Transform* parent = nullptr);
Handle<GameObject> CreateUiObject(const std::string& name, GameObject& parent);
// A new child of `parent` covering the part of it between the two anchors (fractions of its
// size), centred, with no offsets: how scene definitions lay out panels that scale with the screen.
GameObject& CreateUiArea(const std::string& name, GameObject& parent, Vector2 anchorMin,
                         Vector2 anchorMax);
// A new root object with a canvas.
Handle<Canvas> CreateCanvas(const std::string& name,
                            RenderMode mode = RenderMode::ScreenSpaceOverlay);

}  // namespace engine

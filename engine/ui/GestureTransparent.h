#pragma once
// Marks a UI element that shares its touches with the scene: it takes pointer events like any
// element (presses, drags, the drop targets under it see it), yet a touch that begins with it as
// the front-most element under the finger is not "over the UI" for the input hub, so the gesture
// layer and AR taps act on that touch as well. The creation tools' drag proxy is one: the finger
// that moves a sticker on the surface also drags the proxy onto the trash can. Elements in front
// of it (buttons) still count as UI. The rule is applied where the event system answers the hub's
// UI probe (EventSystem.h). It sits on the element's own object, not on an ancestor.

#include "engine/scene/Component.h"

namespace engine {

class GestureTransparent final : public Component {};

}  // namespace engine

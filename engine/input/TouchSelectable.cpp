/*
 * Ends a selection on disable, telling the current gesture layer first and clearing the
 * component's own state even when there is no layer.
 */
#include "engine/input/TouchSelectable.h"

#include "engine/input/GestureLayer.h"

namespace engine {

void TouchSelectable::OnDisable() {
    if (_selected) {
        if (GestureLayer* layer = GestureLayer::Current()) {
            layer->Deselect(*this);
        }
        _selected = false;
        _fingerId.reset();
    }
}

}  // namespace engine

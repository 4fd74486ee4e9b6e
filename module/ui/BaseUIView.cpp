/*
 * Finds or adds the View during base construction, so subclass constructors can already subscribe
 * to it.
 */
#include "module/ui/BaseUIView.h"

#include "engine/scene/GameObject.h"

namespace trelk {

BaseUIView::BaseUIView() {
    _view = GetGameObject().GetComponent<engine::View>();
    if (!_view) {
        _view = GetGameObject().AddComponent<engine::View>();
    }
}

}  // namespace trelk

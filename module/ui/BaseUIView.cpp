#include "module/ui/BaseUIView.h"

#include "engine/scene/GameObject.h"

namespace trelk {

BaseUIView::BaseUIView() {
    _view = gameObject().GetComponent<engine::View>();
    if (!_view) {
        _view = gameObject().AddComponent<engine::View>();
    }
}

}  // namespace trelk

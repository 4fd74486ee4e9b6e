/*
 * The view is held by a handle, so a click does nothing when none is set or it is gone.
 */
#include "module/creation/ViewButton.h"

#include "engine/ui/View.h"

namespace trelk {

void ViewButton::SetTarget(engine::View* view, bool show) {
    _view = view;
    _show = show;
}

void ViewButton::HandleButtonClick() {
    if (engine::View* view = _view.Get()) {
        if (_show) {
            view->Show();
        } else {
            view->Hide();
        }
    }
}

}  // namespace trelk

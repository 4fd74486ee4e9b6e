/*
 * A click sends the stored view-graph event; without one it does nothing.
 */
#include "module/creation/ViewGraphEventButton.h"

#include "module/ui/ViewShellPopups.h"

namespace trelk {

void ViewGraphEventButton::HandleButtonClick() {
    if (_event) {
        SendViewGraphEvent(*_event);
    }
}

}  // namespace trelk

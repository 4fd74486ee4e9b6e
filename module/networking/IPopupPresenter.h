#pragma once
// Shows one of the module's named popups. Services that only need to show a popup by name depend
// on this instead of on the UI. ScenePopupPresenter does it through the popup database of the
// scene on screen; a view shell may bind its own in the app-wide context.

#include "module/core/TrelkConstants.h"

namespace trelk {

class IPopupPresenter {
public:
    virtual ~IPopupPresenter() = default;
    // Shows the popup at once, not queued. Main thread only.
    virtual void ShowPopup(TrelkConstants::PopupName popup) = 0;
};

}  // namespace trelk

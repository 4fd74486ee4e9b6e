#pragma once
// Shows one of the module's named popups. The view shell implements it over the UI framework's
// popup manager and binds it in the app-wide context; services that only need to show a popup
// by name depend on this instead of on the UI.

#include "module/core/TrelkConstants.h"

namespace trelk {

class IPopupPresenter {
public:
    virtual ~IPopupPresenter() = default;
    // Shows the popup at once, not queued. Main thread only.
    virtual void ShowPopup(TrelkConstants::PopupName popup) = 0;
};

}  // namespace trelk

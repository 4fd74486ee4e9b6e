#pragma once
// Shows named popups through the popup database on screen (engine::PopupManager): the first
// active one in the active scene or among the objects kept across loads. Looked up at each call,
// since every scene brings its own database. The default presenter of the networking services;
// a view shell that binds its own IPopupPresenter takes its place.

#include "module/networking/IPopupPresenter.h"

namespace trelk {

class ScenePopupPresenter final : public IPopupPresenter {
public:
    // Without a popup database on screen an error line names the popup; the database itself
    // reports a name it does not hold.
    void ShowPopup(TrelkConstants::PopupName popup) override;
};

}  // namespace trelk

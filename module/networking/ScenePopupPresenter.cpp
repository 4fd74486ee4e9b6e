/*
 * Turns a popup value into its name text and hands that to the popup manager found in the current
 * world.
 */
#include "module/networking/ScenePopupPresenter.h"

#include "engine/base/log.h"
#include "engine/scene/World.h"
#include "engine/ui/PopupManager.h"

#include <string>

namespace trelk {

namespace {
const engine::Logger ScenePopupPresenterLog("ScenePopupPresenter");
}

void ScenePopupPresenter::ShowPopup(TrelkConstants::PopupName popup) {
    const std::string name(ToString(popup));
    // Without a current world the handle stays empty, so that case ends in the same error line as
    // a missing manager.
    engine::World* world = engine::World::Current();
    engine::Handle<engine::PopupManager> popups =
        world != nullptr ? world->FindObjectOfType<engine::PopupManager>()
                         : engine::Handle<engine::PopupManager>();
    if (!popups) {
        ScenePopupPresenterLog.Error("No popup manager is on screen to show " + name);
        return;
    }
    (void)popups->Show(name);
}

}  // namespace trelk

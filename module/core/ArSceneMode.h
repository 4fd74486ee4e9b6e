#pragma once
// Marks the app's mode when an AR scene's services initialise, so that CurrentMode follows the AR
// scene that initialised last ("Creation" or "Discovery") and the host's commands can tell a
// repeat of the running mode. The scene's context owns it; the controller is app-wide.

#include "engine/di/Lifecycle.h"
#include "module/core/AppController.h"
#include "module/core/TrelkConstants.h"

namespace trelk {

class ArSceneMode final : public engine::IInitializable {
public:
    ArSceneMode(AppController& appController, AppMode mode)
        : _appController(appController), _mode(mode) {}

    void Initialize() override { _appController.SetCurrentMode(_mode); }

    [[nodiscard]] AppMode Mode() const { return _mode; }

private:
    AppController& _appController;
    AppMode _mode;
};

}  // namespace trelk

#pragma once
// Turns the host's commands (raised by NativeController) into scene loads and signals: the token
// becomes FirebaseAccessTokenRefreshedSignal, the create and discover commands load their AR
// scene (through the transition scene after a publish), editing is refused. App-wide; the
// context owns it.

#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "module/core/AppController.h"
#include "module/core/IActiveTrelkIdHolder.h"
#include "module/core/SceneLoader.h"

#include <memory>
#include <string>

namespace trelk {

class NativeEventManager final : public engine::IInitializable, public engine::IDisposable {
public:
    NativeEventManager(engine::SignalBus& signalBus, AppController& appController,
                       IActiveTrelkIdHolder& trelkDataManager, SceneLoader& sceneLoader);

    void Initialize() override;
    void Dispose() override;

    // Never logs the token.
    void OnSetFirebaseTokenEvent(const std::string& token);
    // Ignored while creation runs and was not left (unless its init flow stopped for want of a
    // token: the scene then loads again); otherwise loads "Creation".
    void OnCreateSpray();
    void OnEditSpray(const std::string& trelkId);
    // Ignored (id unchanged) while discovery runs and was not left (unless its init flow stopped
    // for want of a token); otherwise sets the active id and loads "Discovery".
    void OnDiscoverTrelk(const std::string& trelkId);

    void ResetExitReason();
    // "ExitTransition" (awaited), end of frame, then `sceneName` (awaited).
    engine::Task<void> LoadSceneWithTransition(std::string sceneName);

private:
    // Whether `mode`'s scene runs, was not left and got past its init view.
    [[nodiscard]] bool IsRunningAndNotLeft(AppMode mode) const;
    void LoadModeScene(const std::string& sceneName, ExitReason previousReason);

    engine::SignalBus& _signalBus;
    AppController& _appController;
    IActiveTrelkIdHolder& _trelkDataManager;
    SceneLoader& _sceneLoader;
    bool _attached = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk

#pragma once
// Coaches the user until a surface is found: the first scan of the session shows two onboarding
// overlays in turn (the second after showSecondScanningOnboardingDelay), later scans the plain
// scanning panel; every frame the "tap to create" overlay is on exactly while the user looks at a
// plane (inside its polygon). The first plane the session tracks ends the first-time onboarding
// for good and fades the phone picture out. A scene component on the creation canvas; main
// thread.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/ui/BaseUIView.h"

#include <memory>

namespace engine {
class GameObject;
class Sequence;
class UiImage;
}  // namespace engine
namespace platform {
class ArPlaneManager;
struct ArPlanesChangedEventArgs;
}  // namespace platform

namespace trelk {

class AppController;
class ArSessionHelper;

struct CreationScanningViewElements {
    engine::GameObject* FirstTimeOnboardingStatePanel = nullptr;
    engine::GameObject* FirstTimeOnboardingFirstInfoOverlay = nullptr;
    engine::GameObject* FirstTimeOnboardingSecondInfoOverlay = nullptr;
    engine::GameObject* ScanningStatePanel = nullptr;
    engine::UiImage* ScanningPhoneImage = nullptr;
    engine::GameObject* ScanningOverlay = nullptr;
    engine::GameObject* TapToCreateSurfaceOverlay = nullptr;
};

class CreationScanningView final : public BaseUIView, public engine::IInjectable {
public:
    float showSecondScanningOnboardingDelay = 10.5f;  // NOLINT(readability-identifier-naming)

    ~CreationScanningView() override;

    void SetElements(const CreationScanningViewElements& elements);
    void Inject(engine::Resolver& resolver) override;

    // True while the second onboarding overlay waits for its delay.
    [[nodiscard]] bool IsSecondOnboardingPending() const;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ResetView();
    void OnShowStarted();
    void OnPlanesChanged(const platform::ArPlanesChangedEventArgs& args);
    void KillPendingSequence();

    engine::Handle<engine::GameObject> firstTimeOnboardingStatePanel;  // NOLINT(readability-identifier-naming)
    engine::Handle<engine::GameObject> firstTimeOnboardingFirstInfoOverlay;  // NOLINT(readability-identifier-naming)
    engine::Handle<engine::GameObject> firstTimeOnboardingSecondInfoOverlay;  // NOLINT(readability-identifier-naming)
    engine::Handle<engine::GameObject> scanningStatePanel;  // NOLINT(readability-identifier-naming)
    engine::Handle<engine::UiImage> scanningPhoneImage;     // NOLINT(readability-identifier-naming)
    engine::Handle<engine::GameObject> scanningOverlay;     // NOLINT(readability-identifier-naming)
    engine::Handle<engine::GameObject> tapToCreateSurfaceOverlay;  // NOLINT(readability-identifier-naming)
    std::shared_ptr<engine::Sequence> secondOnboardingDelaySequence;  // NOLINT(readability-identifier-naming)
    AppController* _appController = nullptr;
    ArSessionHelper* _arSessionHelper = nullptr;
    engine::Handle<platform::ArPlaneManager> _planeManager;
    engine::Connection _onShowStarted;
    engine::Connection _onPlanesChanged;
};

}  // namespace trelk

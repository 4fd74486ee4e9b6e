/*
 * Links a toggle, an optional view and the occlusion manager's human stencil and depth requests.
 * User changes go through OnToggleChanged, which also reports to analytics, while the view's show
 * and hide events set the modes directly. Inject connects the toggle; the view is connected by
 * Listen once both Awake has run and a view is set, in either order.
 */
#include "module/ar/HumanBodySegmentationToggle.h"

#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/View.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/AppController.h"
#include "module/core/IActiveTrelkIdHolder.h"
#include "platform/ar/ArOcclusionManager.h"

namespace trelk {

void HumanBodySegmentationToggle::SetView(engine::View* view) {
    _view = view;
    // Before Awake the view is only remembered and Awake will connect it; after Awake it has to be
    // connected here.
    if (_listening) {
        Listen();
    }
}

void HumanBodySegmentationToggle::Inject(engine::Resolver& resolver) {
    _arOcclusionManager = resolver.TryResolve<platform::ArOcclusionManager>();
    _arAnalyticsManager = &resolver.Resolve<ArAnalyticsManager>();
    _appController = &resolver.Resolve<AppController>();
    _trelkDataManager = &resolver.Resolve<IActiveTrelkIdHolder>();
    _toggle = GetComponent<engine::Toggle>();
    if (_toggle) {
        // A handle that is tested on each call, so a toggle event that arrives after this
        // component has gone is ignored.
        engine::Handle<HumanBodySegmentationToggle> self = this;
        _toggleListener = _toggle->onValueChanged.Subscribe([self](bool on) {
            if (self) {
                self->OnToggleChanged(on);
            }
        });
    }
}

void HumanBodySegmentationToggle::Awake() {
    _listening = true;
    Listen();
}

void HumanBodySegmentationToggle::Listen() {
    engine::View* view = _view.Get();
    // Called from both Awake and SetView, so it must accept a view that is not set yet and must
    // not subscribe a second time.
    if (view == nullptr || _showListener.IsConnected()) {
        return;
    }
    engine::Handle<HumanBodySegmentationToggle> self = this;
    _showListener = view->onShowStarted.Subscribe([self] {
        if (!self || !self->_toggle) {
            return;
        }
        // Set without notifying, so that a reset on show is not reported to analytics as a user's
        // change. OnToggleChanged does not run either, so the modes have to be applied by hand
        // below.
        self->_toggle->SetIsOnWithoutNotify(self->_defaultSegmentationState);
        if (self->_defaultSegmentationState) {
            self->EnableSegmentation();
        } else {
            self->DisableSegmentation();
        }
    });
    // Only the modes are switched off; the toggle keeps its value until the next show resets it.
    _hideListener = view->onHideStarted.Subscribe([self] {
        if (self) {
            self->DisableSegmentation();
        }
    });
}

void HumanBodySegmentationToggle::OnDestroy() {
    _showListener.Release();
    _hideListener.Release();
}

void HumanBodySegmentationToggle::Start() {
    platform::ArOcclusionManager* occlusion = _arOcclusionManager.Get();
    // A missing manager gives an empty descriptor and is treated like a device without support.
    const auto support = occlusion != nullptr ? occlusion->Descriptor() : std::nullopt;
    // Either image is enough to keep the control: a device with a stencil image but no depth image
    // still shows it, and only one with neither hides the whole object.
    if (!support ||
        (!support->humanSegmentationDepthImage && !support->humanSegmentationStencilImage)) {
        GetGameObject().SetActive(false);
    }
}

void HumanBodySegmentationToggle::OnToggleChanged(bool on) {
    if (on) {
        EnableSegmentation();
    } else {
        DisableSegmentation();
    }
    // These pointers are null until Inject has run. The modes are already switched by now, so
    // segmentation does not depend on analytics being available.
    if (_arAnalyticsManager != nullptr && _appController != nullptr &&
        _trelkDataManager != nullptr) {
        _arAnalyticsManager->SegmentationToggled(_appController->CurrentMode(),
                                                 _trelkDataManager->ActiveTrelkId().value_or(""));
    }
}

void HumanBodySegmentationToggle::EnableSegmentation() {
    // Stencil and depth are requested as a pair here and switched off as a pair in
    // DisableSegmentation; without a manager both methods do nothing.
    if (platform::ArOcclusionManager* occlusion = _arOcclusionManager.Get()) {
        occlusion->SetRequestedHumanStencilMode(platform::HumanSegmentationStencilMode::Best);
        occlusion->SetRequestedHumanDepthMode(platform::HumanSegmentationDepthMode::Best);
    }
}

void HumanBodySegmentationToggle::DisableSegmentation() {
    if (platform::ArOcclusionManager* occlusion = _arOcclusionManager.Get()) {
        occlusion->SetRequestedHumanStencilMode(platform::HumanSegmentationStencilMode::Disabled);
        occlusion->SetRequestedHumanDepthMode(platform::HumanSegmentationDepthMode::Disabled);
    }
}

}  // namespace trelk

/*
 * Connects a UI toggle to the occlusion manager's environment depth request. Inject does the
 * wiring, and OnToggleChanged turns each reported value into a requested mode.
 */
#include "module/ar/EnvironmentDepthToggle.h"

#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Toggle.h"
#include "module/core/TrelkUtils.h"
#include "platform/ar/ArOcclusionManager.h"

namespace trelk {

void EnvironmentDepthToggle::Inject(engine::Resolver& resolver) {
    _arOcclusionManager = resolver.TryResolve<platform::ArOcclusionManager>();
    _toggle = GetComponent<engine::Toggle>();
    if (!_toggle) {
        return;
    }
    // The listener holds a handle and tests it, so a change reported after this component has gone
    // does nothing.
    engine::Handle<EnvironmentDepthToggle> self = this;
    _toggleListener = _toggle->onValueChanged.Subscribe([self](bool on) {
        if (self) {
            self->OnToggleChanged(on);
        }
    });
    // Set after subscribing, so that a change this makes can reach OnToggleChanged and be applied.
    _toggle->SetIsOn(_defaultSegmentationState);
}

void EnvironmentDepthToggle::OnToggleChanged(bool on) {
    platform::ArOcclusionManager* occlusion = _arOcclusionManager.Get();
    if (TrelkUtils::IsEditor() || occlusion == nullptr) {
        return;
    }
    occlusion->SetRequestedEnvironmentDepthMode(on ? platform::EnvironmentDepthMode::Best
                                                   : platform::EnvironmentDepthMode::Disabled);
}

}  // namespace trelk

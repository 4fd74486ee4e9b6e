/*
 * Switches the reticle's hit-test types to follow a UI toggle. Inject connects the toggle to the
 * two public methods, each of which replaces the reticle's whole set of types; calling them
 * directly changes the reticle but leaves the toggle as it was.
 */
#include "module/ar/TrackableFeaturesToggle.h"

#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Toggle.h"
#include "module/ar/ARFocalTarget.h"

namespace trelk {

void TrackableFeaturesToggle::Inject(engine::Resolver& resolver) {
    _arFocalTarget = resolver.TryResolve<ARFocalTarget>();
    _toggle = GetComponent<engine::Toggle>();
    if (!_toggle) {
        return;
    }
    // The handler holds a handle, so an event arriving after this component is gone does nothing.
    engine::Handle<TrackableFeaturesToggle> self = this;
    _toggleListener = _toggle->onValueChanged.Subscribe([self](bool on) {
        if (!self) {
            return;
        }
        if (on) {
            self->EnableFeaturePointTracking();
        } else {
            self->DisableFeaturePointTracking();
        }
    });
    // Set after subscribing, so a change event raised here already reaches the reticle.
    _toggle->SetIsOn(_defaultToggleState);
}

void TrackableFeaturesToggle::EnableFeaturePointTracking() {
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        target->SetTrackingTypes(platform::TrackableType::PlaneWithinPolygon |
                                 platform::TrackableType::FeaturePoint);
    }
}

void TrackableFeaturesToggle::DisableFeaturePointTracking() {
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        target->SetTrackingTypes(platform::TrackableType::PlaneWithinPolygon);
    }
}

}  // namespace trelk

#pragma once
// The on/off control for feature-point hit tests: on, the reticle (and placement) accept plane
// and feature-point hits (17); off, plane hits only (1). When the scene's context wires it, it
// takes the Toggle on its object, listens to it and sets it to the default state. Without a
// reticle nothing happens.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

namespace engine {
class Toggle;
}

namespace trelk {

class ARFocalTarget;

class TrackableFeaturesToggle final : public engine::Component, public engine::IInjectable {
public:
    TrackableFeaturesToggle() = default;

    void SetDefaultState(bool on) { _defaultToggleState = on; }
    // The reticle may be missing from the context.
    void Inject(engine::Resolver& resolver) override;

    void EnableFeaturePointTracking();
    void DisableFeaturePointTracking();

private:
    bool _defaultToggleState = true;
    engine::Handle<engine::Toggle> _toggle;
    engine::Connection _toggleListener;
    engine::Handle<ARFocalTarget> _arFocalTarget;
};

}  // namespace trelk

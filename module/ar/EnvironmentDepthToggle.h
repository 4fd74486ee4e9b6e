#pragma once
// The on/off control for environment depth (real objects hiding virtual content). When the
// scene's context wires it, it takes the Toggle on its object, listens to it and sets it to the
// default state. On: the best environment-depth mode is requested; off: depth is switched off.
// Nothing happens in editor runs or without an occlusion manager.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

namespace engine {
class Toggle;
}
namespace platform {
class ArOcclusionManager;
}

namespace trelk {

class EnvironmentDepthToggle final : public engine::Component, public engine::IInjectable {
public:
    EnvironmentDepthToggle() = default;

    void SetDefaultState(bool on) { _defaultSegmentationState = on; }
    // The occlusion manager may be missing from the context.
    void Inject(engine::Resolver& resolver) override;

private:
    void OnToggleChanged(bool on);

    bool _defaultSegmentationState = true;
    engine::Handle<engine::Toggle> _toggle;
    engine::Connection _toggleListener;
    engine::Handle<platform::ArOcclusionManager> _arOcclusionManager;
};

}  // namespace trelk

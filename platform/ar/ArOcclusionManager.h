#pragma once
// Occlusion of virtual content by the real scene: environment depth and human segmentation
// (stencil and depth). Requests are handed to the device by the session each frame; the current
// modes are what the device runs (a requested mode it does not support stays Disabled). Lives on
// the AR camera. Main thread only.

#include "engine/scene/Component.h"
#include "platform/ar/ArTypes.h"

#include <optional>

namespace platform {

class IArDevice;

class ArOcclusionManager final : public engine::Component {
public:
    ArOcclusionManager() = default;

    [[nodiscard]] EnvironmentDepthMode RequestedEnvironmentDepthMode() const {
        return _requested.environmentDepth;
    }
    void SetRequestedEnvironmentDepthMode(EnvironmentDepthMode mode) {
        _requested.environmentDepth = mode;
    }
    [[nodiscard]] HumanSegmentationStencilMode RequestedHumanStencilMode() const {
        return _requested.humanStencil;
    }
    void SetRequestedHumanStencilMode(HumanSegmentationStencilMode mode) {
        _requested.humanStencil = mode;
    }
    [[nodiscard]] HumanSegmentationDepthMode RequestedHumanDepthMode() const {
        return _requested.humanDepth;
    }
    void SetRequestedHumanDepthMode(HumanSegmentationDepthMode mode) {
        _requested.humanDepth = mode;
    }

    // As of the last session frame.
    [[nodiscard]] EnvironmentDepthMode CurrentEnvironmentDepthMode() const {
        return _current.environmentDepth;
    }
    [[nodiscard]] HumanSegmentationStencilMode CurrentHumanStencilMode() const {
        return _current.humanStencil;
    }
    [[nodiscard]] HumanSegmentationDepthMode CurrentHumanDepthMode() const {
        return _current.humanDepth;
    }

    // What the device supports; empty when there is no session or device (no occlusion
    // subsystem).
    [[nodiscard]] std::optional<OcclusionSupport> Descriptor() const;

    // For the session: the requests while enabled (everything off while disabled).
    [[nodiscard]] ArOcclusionRequest Requests() const;
    void ApplyFrame(IArDevice& device);

private:
    ArOcclusionRequest _requested;
    ArOcclusionRequest _current;
};

}  // namespace platform

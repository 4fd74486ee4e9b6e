#pragma once
// A scene component that only carries references for the cloud anchor service: the networking
// manager, the session's anchor manager and the host interface, handed in when the scene's
// context injects it. Nothing calls it.

#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"

namespace platform {
class ArAnchorManager;
}

namespace trelk {

class INativeAPIManager;
class NetworkingManager;

class CloudAnchorServiceManager final : public engine::Component, public engine::IInjectable {
public:
    CloudAnchorServiceManager() = default;

    // NetworkingManager and INativeAPIManager are required; the anchor manager may be missing.
    void Inject(engine::Resolver& resolver) override;

    [[nodiscard]] NetworkingManager* Networking() const { return _networkingManager; }
    [[nodiscard]] platform::ArAnchorManager* AnchorManager() const { return _anchorManager; }
    [[nodiscard]] INativeAPIManager* NativeApi() const { return _nativeApiManager; }

private:
    NetworkingManager* _networkingManager = nullptr;
    platform::ArAnchorManager* _anchorManager = nullptr;
    INativeAPIManager* _nativeApiManager = nullptr;
};

}  // namespace trelk

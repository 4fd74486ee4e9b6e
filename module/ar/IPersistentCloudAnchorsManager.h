#pragma once
// How the AR flows host and resolve cloud anchors: both calls return at once, and the outcome
// arrives later on the event bus (the CloudAnchors signals). PersistentCloudAnchorsManager is the
// one implementation, one per AR scene.

#include <string>

namespace platform {
class ArAnchor;
}

namespace trelk {

class IPersistentCloudAnchorsManager {
public:
    virtual ~IPersistentCloudAnchorsManager() = default;

    // Hosts the local anchor; answers with CloudAnchorHostSuccessSignal or
    // CloudAnchorHostFailureSignal, or with nothing for a null anchor.
    virtual void HostPersistentCloudAnchor(platform::ArAnchor* anchor) = 0;
    // Resolves the id once the session tracks; answers with CloudAnchorResolveSuccessSignal or
    // CloudAnchorResolveFailureSignal, or with nothing for an empty id.
    virtual void StartResolvingCloudAnchor(const std::string& cloudAnchorId) = 0;
};

}  // namespace trelk

#pragma once
// A cloud anchor object: the scene object a cloud anchor client makes for one hosting or
// resolving operation, under the session origin (so its local pose is its session pose). While
// the operation runs its state is TaskInProgress; the client moves it once to Success or a
// failure state. On success its transform is the cloud anchor's pose (for hosting, the hosted
// local anchor's pose) and CloudAnchorId the id (for hosting, the new one). The object stays in
// the scene after its operation; content may be put under it. Main thread only.

#include "engine/scene/Component.h"
#include "platform/anchors/CloudAnchorState.h"

#include <string>

namespace platform {

class ArCloudAnchor final : public engine::Component {
public:
    ArCloudAnchor() = default;

    [[nodiscard]] CloudAnchorState State() const { return _state; }
    // The id being resolved, or the hosted one once hosting succeeded; empty before that.
    [[nodiscard]] const std::string& CloudAnchorId() const { return _cloudAnchorId; }

    // The client's side: set as the operation advances.
    void SetState(CloudAnchorState state) { _state = state; }
    void SetCloudAnchorId(std::string id) { _cloudAnchorId = std::move(id); }

private:
    CloudAnchorState _state = CloudAnchorState::TaskInProgress;
    std::string _cloudAnchorId;
};

}  // namespace platform

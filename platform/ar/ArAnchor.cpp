#include "platform/ar/ArAnchor.h"

#include "platform/ar/ArSession.h"
#include "platform/ar/IArDevice.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace detail {
// Every anchor component that has been enabled and not destroyed, in the order they appeared.
std::vector<ArAnchor*>& LiveAnchors() {
    static std::vector<ArAnchor*> anchors;
    return anchors;
}
}  // namespace detail

ArAnchor::~ArAnchor() {
    std::erase(detail::LiveAnchors(), this);
}

void ArAnchor::OnEnable() {
    auto& anchors = detail::LiveAnchors();
    if (std::find(anchors.begin(), anchors.end(), this) == anchors.end()) {
        anchors.push_back(this);
    }
}

void ArAnchor::OnDestroy() {
    std::erase(detail::LiveAnchors(), this);
    if (!IsRegistered()) {
        return;
    }
    if (ArSession* session = ArSession::Active()) {
        if (IArDevice* device = session->Device()) {
            device->RemoveAnchor(GetTrackableId());
        }
    }
}

}  // namespace platform

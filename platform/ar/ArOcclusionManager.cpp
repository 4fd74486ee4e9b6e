/*
 * Passes occlusion modes between scene and device: Requests gives out what was asked for, and
 * ApplyFrame stores what the device reports.
 */
#include "platform/ar/ArOcclusionManager.h"

#include "platform/ar/ArSession.h"
#include "platform/ar/IArDevice.h"

namespace platform {

std::optional<OcclusionSupport> ArOcclusionManager::Descriptor() const {
    ArSession* session = ArSession::Active();
    IArDevice* device = session != nullptr ? session->Device() : nullptr;
    if (device == nullptr) {
        return std::nullopt;
    }
    return device->GetOcclusionSupport();
}

ArOcclusionRequest ArOcclusionManager::Requests() const {
    // _requested is kept while disabled, so enabling again brings the same modes back.
    return IsActiveAndEnabled() ? _requested : ArOcclusionRequest{};
}

void ArOcclusionManager::ApplyFrame(IArDevice& device) {
    _current = device.CurrentOcclusion();
}

}  // namespace platform

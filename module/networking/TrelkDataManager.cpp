/*
 * Replaces the session's envelope as a whole and hands out a raw pointer into it, so a pointer
 * taken earlier still refers to the old envelope's record.
 */
#include "module/networking/TrelkDataManager.h"

namespace trelk {

TrelkData* TrelkDataManager::ActiveTrelk() const {
    if (!_activeTrelkDetails || !_activeTrelkDetails->TrelkData) {
        return nullptr;
    }
    return &*_activeTrelkDetails->TrelkData;
}

void TrelkDataManager::GenerateNewTrelk() {
    auto details = std::make_shared<TrelkDetailData>();
    details->TrelkData.emplace();
    _activeTrelkDetails = std::move(details);
}

}  // namespace trelk

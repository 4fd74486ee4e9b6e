#pragma once
// The start-up scene's service: releases what start-up no longer needs, then tells the host that
// the module can take commands. The start-up scene's context owns it.

#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "module/core/INativeAPIManager.h"

#include <memory>

namespace trelk {

class BootstrapManager final : public engine::IInitializable {
public:
    explicit BootstrapManager(INativeAPIManager& nativeApiManager)
        : _nativeApiManager(nativeApiManager) {}

    void Initialize() override;
    // Main thread, release pass (awaited), then ProcessAppFlow.
    engine::Task<void> InitProjectAsync();
    // Tells the host the module is ready.
    void ProcessAppFlow();

private:
    INativeAPIManager& _nativeApiManager;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk

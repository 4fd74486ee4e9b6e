#pragma once
// Starts the phone's location service when the app's core services start, asking for the
// location permission when location is off, and offers the last known position. An app-wide
// service that lives for the whole session; nothing in the module reads the position yet (the
// published record carries none).
//
// Main thread; the waits are frame-based delays of its start-up task. It never stops the service.
// Without a location service (a build that has none) it does nothing but say so once.

#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "module/core/Settings.h"
#include "module/records/SmallRecords.h"
#include "platform/device/ILocationService.h"
#include "platform/device/Permissions.h"

#include <memory>

namespace trelk {

class LocationServiceManager final : public engine::IInitializable, public engine::IDisposable {
public:
    // Seconds the service may take to start before the manager gives up waiting.
    static constexpr int LocationEnabledTimeoutDuration = 20;

    // `location` and `permissions` may be null; otherwise they must outlive the manager.
    LocationServiceManager(const AppSettings& appSettings, platform::ILocationService* location,
                           platform::IPermissionService* permissions);
    ~LocationServiceManager() override;

    // Starts the start-up task (fire and forget).
    void Initialize() override;
    // Leaves the service running; a start-up task still waiting ends without touching the
    // manager.
    void Dispose() override;

    // A new record from the service's last reading (zeros before any, or without a service).
    [[nodiscard]] GeoData CurrentLocation() const;

    // Asks for the fine-location permission; the answer is not looked at (the task goes on
    // polling whether location is enabled). Nothing without a permission service.
    void RequestLocationPermission();

    // The start-up task: runs, waits or has ended. For tests and diagnostics.
    [[nodiscard]] bool IsStarting() const { return _starting; }

private:
    engine::Task<void> StartLocationServiceAsync();

    AppSettings _appSettings;
    platform::ILocationService* _location;
    platform::IPermissionService* _permissions;
    bool _starting = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk

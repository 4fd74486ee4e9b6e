/*
 * Runs one start-up coroutine that gets the device's location service going and otherwise only
 * passes readings through. Initialize launches it; it waits for the user to enable location, calls
 * Start unless the service already runs, and polls until start-up settles. The coroutine shares a
 * heap flag with the manager, cleared by both Dispose and the destructor, and looks at it after
 * its timed and conditional waits before going on.
 */
#include "module/ar/LocationServiceManager.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"

namespace trelk {

namespace {

const engine::Logger TrelkLog("TRELK");

}  // namespace

// The settings are copied, so accuracy and distance are those in force at construction.
LocationServiceManager::LocationServiceManager(const AppSettings& appSettings,
                                               platform::ILocationService* location,
                                               platform::IPermissionService* permissions)
    : _appSettings(appSettings), _location(location), _permissions(permissions) {
}

LocationServiceManager::~LocationServiceManager() {
    *_alive = false;
}

void LocationServiceManager::Initialize() {
    engine::Forget(StartLocationServiceAsync(), "LocationServiceManager");
}

void LocationServiceManager::Dispose() {
    *_alive = false;
}

GeoData LocationServiceManager::CurrentLocation() const {
    if (_location == nullptr) {
        return {};
    }
    // Read afresh on each call; nothing is cached here, so two calls may give different positions.
    const platform::LocationReading reading = _location->LastData();
    return {reading.Latitude, reading.Longitude};
}

void LocationServiceManager::RequestLocationPermission() {
    if (_permissions == nullptr) {
        return;
    }
    engine::Task<platform::PermissionStatus> request =
        _permissions->Request(std::string(platform::Permissions::AccessFineLocation));
    engine::Forget(std::move(request), "LocationServiceManager");
}

engine::Task<void> LocationServiceManager::StartLocationServiceAsync() {
    const std::shared_ptr<bool> alive = _alive;
    co_await engine::SwitchToMainThread();
    if (_location == nullptr) {
        engine::Logger("LocationServiceManager").Warning("This device has no location service");
        co_return;
    }
    _starting = true;
    // A local copy, so that the predicate below reaches the service without going through the
    // manager.
    platform::ILocationService* location = _location;
    if (!location->IsEnabledByUser()) {
        co_await engine::Delay(0.5f);
        if (!*alive) {
            co_return;
        }
        RequestLocationPermission();
    }
    // No time limit: a user who never enables location leaves this waiting for the session.
    auto enabled = [location, alive] { return !*alive || location->IsEnabledByUser(); };
    // The predicate also turns true once the flag is cleared, which ends the wait at disposal; the
    // check after it tells the two reasons apart.
    co_await engine::WaitUntil(enabled);
    if (!*alive) {
        co_return;
    }
    // A service that already runs is left with the settings it was started with.
    if (location->Status() == platform::LocationServiceStatus::Running) {
        _starting = false;
        co_return;
    }
    location->Start(_appSettings.DesiredAccuracy, _appSettings.DesiredUpdateDistance);

    // One unit is one second: a service that leaves Initializing after three delays ends the loop
    // with 17 left, and its status then decides whether a failure is logged.
    int budget = LocationEnabledTimeoutDuration;
    while (location->Status() == platform::LocationServiceStatus::Initializing && budget > 0) {
        co_await engine::Delay(1.0f);
        if (!*alive) {
            co_return;
        }
        --budget;
    }
    _starting = false;
    if (budget <= 0) {
        TrelkLog.Warning("Location service timed out");
    } else if (location->Status() == platform::LocationServiceStatus::Failed) {
        TrelkLog.Warning("Unable to determine devices location");
    }
}

}  // namespace trelk

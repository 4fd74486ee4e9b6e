/*
 * Simulates a phone's location service without a timer or thread. Start notes the time and the
 * scripted outcome, and Status works out from the clock, on each call, whether that outcome is
 * due. The stored status therefore stays Initializing after a start has settled, so the current
 * one must be asked of Status().
 */
#include "platform/device/DesktopLocationService.h"

#include "engine/base/Time.h"

#include <fmt/format.h>

namespace platform {

namespace {

constexpr std::string_view LocationServiceName = "location";

}  // namespace

DesktopLocationService::DesktopLocationService(DesktopPermissionService& permissions,
                                               DeviceRecord& record, Clock clock)
    : _permissions(permissions), _record(record), _clock(std::move(clock)) {
    if (!_clock) {
        _clock = [] { return engine::Time::GetTime(); };
    }
}

bool DesktopLocationService::IsEnabledByUser() const {
    return _switchOn &&
           _permissions.Check(Permissions::AccessFineLocation) == PermissionStatus::Granted;
}

LocationServiceStatus DesktopLocationService::Status() const {
    // A start at 10.0 with 1.5 seconds reports its outcome from 11.5 on. A scripted outcome of
    // Initializing never settles.
    if (_status == LocationServiceStatus::Initializing &&
        _pending.Outcome != LocationServiceStatus::Initializing &&
        _clock() - _startedAt >= _pending.Seconds) {
        return _pending.Outcome;
    }
    return _status;
}

void DesktopLocationService::Start(float desiredAccuracy, float updateDistance) {
    const LocationServiceStatus current = Status();
    // A start while running or initializing is recorded but changes neither the settings nor the
    // start time.
    if (current != LocationServiceStatus::Running &&
        current != LocationServiceStatus::Initializing) {
        _desiredAccuracy = desiredAccuracy;
        _updateDistance = updateDistance;
        // A phone without location allowed fails its start.
        _status =
            IsEnabledByUser() ? LocationServiceStatus::Initializing : LocationServiceStatus::Failed;
        // Copied, so a start script set later affects only the next start.
        _pending = _startScript;
        _startedAt = _clock();
    }
    _record.Add(std::string(LocationServiceName), "start",
                fmt::format("accuracy {} m, distance {} m", desiredAccuracy, updateDistance),
                std::string(ToString(Status())));
}

void DesktopLocationService::Stop() {
    _record.Add(std::string(LocationServiceName), "stop", {}, "stopped");
    _status = LocationServiceStatus::Stopped;
}

LocationReading DesktopLocationService::LastData() const {
    return _reading;
}

void DesktopLocationService::ForceStatus(LocationServiceStatus status) {
    _status = status;
    // Replaces the pending outcome too, so a forced Initializing stays until something else
    // changes it.
    _pending = {status, 0.0};
}

}  // namespace platform

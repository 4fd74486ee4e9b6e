#pragma once
// The location service of a simulated phone. Location is enabled while its switch is on (the
// default) and the fine-location permission is granted. A start goes Initializing, then, once the
// scripted start time has passed on the clock (game time unless given), to the scripted outcome;
// an outcome of Initializing never leaves it (a phone without a fix).

#include "platform/device/DesktopPermissionService.h"
#include "platform/device/DeviceRecord.h"
#include "platform/device/ILocationService.h"

#include <functional>

namespace platform {

struct LocationStartScript {
    LocationServiceStatus Outcome = LocationServiceStatus::Running;
    // Seconds on the service's clock from Start to the outcome.
    double Seconds = 1.0;
};

class DesktopLocationService final : public ILocationService {
public:
    using Clock = std::function<double()>;

    DesktopLocationService(DesktopPermissionService& permissions, DeviceRecord& record,
                           Clock clock = {});

    [[nodiscard]] bool IsEnabledByUser() const override;
    [[nodiscard]] LocationServiceStatus Status() const override;
    void Start(float desiredAccuracy, float updateDistance) override;
    void Stop() override;
    [[nodiscard]] LocationReading LastData() const override;

    // Scripting.
    void SetLocationSwitch(bool on) { _switchOn = on; }
    // How the next starts go.
    void SetStartScript(LocationStartScript script) { _startScript = script; }
    // Puts the service into `status` at once, as if started earlier by someone else.
    void ForceStatus(LocationServiceStatus status);
    // The reading the running service reports.
    void SetReading(LocationReading reading) { _reading = reading; }

    // The accuracy and distance of the last Start (metres).
    [[nodiscard]] float DesiredAccuracy() const { return _desiredAccuracy; }
    [[nodiscard]] float UpdateDistance() const { return _updateDistance; }

private:
    DesktopPermissionService& _permissions;
    DeviceRecord& _record;
    Clock _clock;
    bool _switchOn = true;
    LocationStartScript _startScript;
    // The script of the start in progress.
    LocationStartScript _pending;
    LocationServiceStatus _status = LocationServiceStatus::Stopped;
    double _startedAt = 0.0;
    float _desiredAccuracy = 0.0f;
    float _updateDistance = 0.0f;
    LocationReading _reading;
};

}  // namespace platform

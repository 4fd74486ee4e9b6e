#pragma once
// The phone's location service: whether the user allows location, starting and stopping the
// service, and its last reading.
//
// What the module may assume:
// - Main thread only. Every query answers at once from the current state; nothing blocks.
// - IsEnabledByUser is true while the system's location switch is on and the app holds the
//   location permission; the user may change it at any time (poll it).
// - Start returns at once with the service Initializing (or already Running); it becomes Running
//   or Failed in a later frame, and may stay Initializing indefinitely (no fix): callers that
//   need a limit keep their own. Start while Initializing or Running changes nothing.
// - LastData is the last reading since the service first ran; zeros before any.

#include <string_view>

namespace platform {

enum class LocationServiceStatus { Stopped, Initializing, Running, Failed };

[[nodiscard]] std::string_view ToString(LocationServiceStatus status);

struct LocationReading {
    // Degrees.
    double Latitude = 0.0;
    double Longitude = 0.0;
    // Metres above sea level.
    double Altitude = 0.0;
    // Metres.
    float HorizontalAccuracy = 0.0f;
    // Seconds since 1970-01-01 UTC.
    double Timestamp = 0.0;
};

class ILocationService {
public:
    virtual ~ILocationService() = default;

    [[nodiscard]] virtual bool IsEnabledByUser() const = 0;
    [[nodiscard]] virtual LocationServiceStatus Status() const = 0;
    // Metres, both.
    virtual void Start(float desiredAccuracy, float updateDistance) = 0;
    virtual void Stop() = 0;
    [[nodiscard]] virtual LocationReading LastData() const = 0;
};

}  // namespace platform

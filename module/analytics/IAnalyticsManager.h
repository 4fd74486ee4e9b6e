#pragma once
// Sends one named analytics event to every registered provider, with the device parameters added.
// Main thread only.

#include "module/core/AnalyticsEventData.h"

#include <optional>
#include <string_view>

namespace trelk {

class IAnalyticsManager {
public:
    virtual ~IAnalyticsManager() = default;
    // Absent and empty parameters are the same. The keys "Platform", "Device_high_level" and
    // "OS_version" are the manager's own and are dropped from `eventData` with a warning.
    virtual void LogEvent(std::string_view eventName,
                          std::optional<AnalyticsEventData> eventData) = 0;
};

}  // namespace trelk

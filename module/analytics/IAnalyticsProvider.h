#pragma once
// One destination of analytics events (today only the host's Firebase bridge). The analytics
// manager hands every event to each provider in turn; a provider that fails throws, and the
// manager logs it and goes on with the next one. Main thread only.

#include "module/core/AnalyticsEventData.h"

#include <string_view>

namespace trelk {

class IAnalyticsProvider {
public:
    virtual ~IAnalyticsProvider() = default;
    // `eventData` already holds the default device parameters, after the event's own.
    virtual void LogEvent(std::string_view eventName, const AnalyticsEventData& eventData) = 0;
};

}  // namespace trelk

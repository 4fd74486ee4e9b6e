/*
 * Writes the parameters as JSON text before calling the host bridge, so a failed conversion ends
 * the call with nothing handed over.
 */
#include "module/analytics/CustomFirebaseAnalyticsProvider.h"

#include "module/analytics/AnalyticsJson.h"

#include <string>

namespace trelk {

void CustomFirebaseAnalyticsProvider::LogEvent(std::string_view eventName,
                                               const AnalyticsEventData& eventData) {
    const std::string json = AnalyticsEventDataToJson(eventData);
    _nativeApiManager.LogEvent(std::string(eventName), json);
}

}  // namespace trelk

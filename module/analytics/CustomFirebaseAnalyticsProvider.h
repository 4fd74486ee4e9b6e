#pragma once
// The analytics provider of the module: the host app forwards each event to Firebase Analytics,
// so the event goes to the host's "logEvent" as its name and its parameters as one JSON object.
// Holds the host bridge by reference; the app-wide context owns both.

#include "module/analytics/IAnalyticsProvider.h"
#include "module/core/INativeAPIManager.h"

namespace trelk {

class CustomFirebaseAnalyticsProvider final : public IAnalyticsProvider {
public:
    explicit CustomFirebaseAnalyticsProvider(INativeAPIManager& nativeApiManager)
        : _nativeApiManager(nativeApiManager) {}

    // Throws AnalyticsJsonError when the parameters cannot be written (nothing reaches the host),
    // and whatever the host bridge throws.
    void LogEvent(std::string_view eventName, const AnalyticsEventData& eventData) override;

private:
    INativeAPIManager& _nativeApiManager;
};

}  // namespace trelk

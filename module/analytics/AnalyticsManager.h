#pragma once
// Sends analytics events to every registered provider, each with the device's default parameters
// after its own, and reports the app's lifecycle moments (low memory, quit, pause) with the
// process's memory figures. A component on its own app-wide scene object, so it lives as long as
// the module; it is not the place for product events (ArAnalyticsManager names those).
//
// Its collaborators (bus, lifecycle events, device source, providers) belong to the app-wide
// context and outlive it. Subscriptions (the LogEvent signal and the lifecycle moments) are held
// while it is enabled. Main thread only.

#include "engine/base/ApplicationLifecycle.h"
#include "engine/base/Connection.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Component.h"
#include "module/analytics/IAnalyticsManager.h"
#include "module/analytics/IAnalyticsProvider.h"
#include "platform/device/IDeviceInfo.h"
#include "module/core/TrelkSignals.h"

#include <string>
#include <string_view>
#include <vector>

namespace trelk {

class AnalyticsManager final : public engine::Component, public IAnalyticsManager {
public:
    static constexpr std::string_view ObjectName = "AnalyticsManager";

    // Keys every event carries, in this order after the event's own parameters.
    static constexpr std::string_view PlatformKey = "Platform";
    static constexpr std::string_view DeviceKey = "Device_high_level";
    static constexpr std::string_view OperatingSystemKey = "OS_version";

    static constexpr std::string_view SystemInfoEvent = "Dev_SystemInfo";
    static constexpr std::string_view LowMemoryEvent = "Dev_LowMemoryWarning";
    static constexpr std::string_view WantsToQuitEvent = "Dev_UserWantsToQuit";
    static constexpr std::string_view QuittingEvent = "Dev_AppQuitting";
    static constexpr std::string_view PausedEvent = "Dev_ApplicationPaused";
    static constexpr std::string_view ResumedEvent = "Dev_ApplicationResumed";

    // The default parameters are read from `device` here, once: they do not change while the
    // module runs. A value that cannot be read is sent as "Unknown".
    AnalyticsManager(engine::SignalBus& bus, engine::ApplicationLifecycle& lifecycle,
                     platform::IDeviceInfo& device, std::vector<IAnalyticsProvider*> providers);

    // An event without a name is refused with an error line. A provider that throws is logged
    // and the next one still receives the event.
    void LogEvent(std::string_view eventName, std::optional<AnalyticsEventData> eventData) override;

    // "Dev_SystemInfo" with the screen size, the GPU's largest texture, the battery level and the
    // safe area, read in this order. The first value that cannot be read is logged and ends the
    // reading; the event is sent with the values read before it.
    void TrackDevSystemInfoAnalytics();

    void OnLogEventRequest(const TrelkSignals::Analytics::LogEvent& signal);

    // "Platform", "Device_high_level", "OS_version" as every event receives them.
    [[nodiscard]] const AnalyticsEventData& DefaultParameters() const { return _defaults; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void LogLifecycleEvent(std::string_view eventName);

    engine::SignalBus& _bus;
    engine::Connection _onLogEvent;
    engine::ApplicationLifecycle& _lifecycle;
    platform::IDeviceInfo& _device;
    std::vector<IAnalyticsProvider*> _providers;
    AnalyticsEventData _defaults;
    std::vector<engine::Connection> _lifecycleSubscriptions;
};

}  // namespace trelk

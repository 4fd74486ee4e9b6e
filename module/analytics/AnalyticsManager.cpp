/*
 * Adds the device's parameters to analytics events and passes them to the registered providers.
 * The constructor reads those parameters once. Events come from direct LogEvent calls, from the
 * bus signal and from application lifecycle callbacks, and all of them end in LogEvent, which
 * merges the parameters and calls each provider in turn. The subscriptions last from OnEnable to
 * OnDisable. Failed device reads and failing providers are logged instead of stopping the event.
 */
#include "module/analytics/AnalyticsManager.h"

#include "engine/base/log.h"
#include "engine/di/TypeName.h"

#include <exception>
#include <typeinfo>

namespace trelk {
namespace {

const engine::Logger AnalyticsManagerLog("AnalyticsManager");

constexpr std::string_view UnknownValue = "Unknown";

// Keys LogEvent keeps for the device. They have to match the ones the constructor puts in
// _defaults.
[[nodiscard]] bool IsDefaultKey(std::string_view key) {
    return key == AnalyticsManager::PlatformKey || key == AnalyticsManager::DeviceKey ||
           key == AnalyticsManager::OperatingSystemKey;
}

// Divides as double and narrows only the result, so 1572864 bytes give 1.5.
[[nodiscard]] float Mebibytes(uint64_t bytes) {
    return static_cast<float>(static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// Returns the text read, or "Unknown" when the read throws a standard exception or gives nothing.
// The key is therefore still sent with a value, and a failing device read does not fail the
// manager's construction.
template <typename F>
std::string ReadDefault(std::string_view key, F&& read) {
    try {
        std::string value = read();
        if (!value.empty()) {
            return value;
        }
        AnalyticsManagerLog.Error(std::string(key) + ": the device gave an empty text");
    } catch (const std::exception& error) {
        AnalyticsManagerLog.Error(std::string(key) + ": cannot be read: " + error.what());
    }
    return std::string(UnknownValue);
}

// Runs one read of TrackDevSystemInfoAnalytics; a failure is logged under the key and ends the
// gathering (false).
template <typename F>
bool Gather(std::string_view key, F&& read) {
    try {
        read();
        return true;
    } catch (const std::exception& error) {
        AnalyticsManagerLog.Error("TrackDevSystemInfoAnalytics: " + std::string(key) + ": " +
                                  error.what());
        return false;
    }
}

}  // namespace

AnalyticsManager::AnalyticsManager(engine::SignalBus& bus, engine::ApplicationLifecycle& lifecycle,
                                   platform::IDeviceInfo& device, std::vector<IAnalyticsProvider*> providers)
    : _bus(bus), _lifecycle(lifecycle), _device(device), _providers(std::move(providers)) {
    _defaults.Set(std::string(PlatformKey),
                  ReadDefault(PlatformKey, [&] { return _device.PlatformName(); }));
    _defaults.Set(std::string(DeviceKey),
                  ReadDefault(DeviceKey, [&] { return _device.DeviceModel(); }));
    _defaults.Set(std::string(OperatingSystemKey),
                  ReadDefault(OperatingSystemKey, [&] { return _device.OperatingSystem(); }));
}

// Builds a new parameter set for the event: the caller's entries without the device's keys, then
// the stored defaults. An event without data still carries the defaults; one without a name is
// dropped before any provider sees it.
void AnalyticsManager::LogEvent(std::string_view eventName,
                                std::optional<AnalyticsEventData> eventData) {
    const std::string name(eventName);
    if (name.empty()) {
        AnalyticsManagerLog.Error("LogEvent: an event without a name is not sent");
        return;
    }
    AnalyticsEventData data;
    if (eventData) {
        for (auto& [key, value] : eventData->Entries()) {
            if (IsDefaultKey(key)) {
                // The host reads these as the device's; a caller's value would misreport it.
                AnalyticsManagerLog.Warning("LogEvent " + name + ": the parameter " + key +
                                            " is the device's own; the event's value is dropped");
                continue;
            }
            data.Set(key, value);
        }
    }
    for (const auto& [key, value] : _defaults.Entries()) {
        data.Set(key, value);
    }
    for (IAnalyticsProvider* provider : _providers) {
        // Caught inside the loop, so a provider that throws does not keep the event from those
        // after it.
        try {
            provider->LogEvent(name, data);
        } catch (const std::exception& error) {
            AnalyticsManagerLog.Error("LogEvent " + name + ": provider " +
                                      engine::DemangledName(typeid(*provider)) +
                                      " failed: " + error.what());
        } catch (...) {
            AnalyticsManagerLog.Error("LogEvent " + name + ": provider " +
                                      engine::DemangledName(typeid(*provider)) +
                                      " failed with an unknown error");
        }
    }
}

// The && chain stops at the first read that fails, and the event is sent with what was gathered
// until then. If the texture size cannot be read, it carries only Dev_ScreenSize besides the
// defaults, and battery and safe area are not asked for.
void AnalyticsManager::TrackDevSystemInfoAnalytics() {
    AnalyticsEventData data;
    // In order, up to the first that cannot be read.
    (void)(Gather("Dev_ScreenSize",
                  [&] {
                      const platform::ScreenSize screen = _device.Screen();
                      data.Set("Dev_ScreenSize", "Width: " + std::to_string(screen.width) +
                                                     ", Height: " + std::to_string(screen.height));
                  }) &&
           Gather("Dev_GPUTexSize",
                  [&] { data.Set("Dev_GPUTexSize", int32_t{_device.MaxTextureSize()}); }) &&
           Gather("Dev_BatteryLife",
                  [&] { data.Set("Dev_BatteryLife", _device.BatteryLevel()); }) &&
           Gather("Dev_ScreenSafeArea",
                  [&] { data.Set("Dev_ScreenSafeArea", _device.SafeArea()); }));
    LogEvent(SystemInfoEvent, std::move(data));
}

void AnalyticsManager::OnLogEventRequest(const TrelkSignals::Analytics::LogEvent& signal) {
    LogEvent(signal.EventName, signal.EventData);
}

void AnalyticsManager::OnEnable() {
    // The signal's connection stands for the whole set of subscriptions. Without this check a
    // second OnEnable would add the lifecycle callbacks again and each lifecycle event would be
    // sent twice.
    if (_onLogEvent.IsConnected()) {
        return;
    }
    _onLogEvent = _bus.Subscribe<TrelkSignals::Analytics::LogEvent>(
        this, &AnalyticsManager::OnLogEventRequest);
    // The callbacks capture this, so the subscriptions must not outlive the component; OnDisable
    // drops them.
    _lifecycleSubscriptions.push_back(
        _lifecycle.SubscribeLowMemory([this] { LogLifecycleEvent(LowMemoryEvent); }));
    _lifecycleSubscriptions.push_back(_lifecycle.SubscribeQuitRequest([this] {
        LogLifecycleEvent(WantsToQuitEvent);
        return true;  // the module never holds the app back
    }));
    _lifecycleSubscriptions.push_back(
        _lifecycle.SubscribeQuitting([this] { LogLifecycleEvent(QuittingEvent); }));
    _lifecycleSubscriptions.push_back(_lifecycle.SubscribePause(
        [this](bool paused) { LogLifecycleEvent(paused ? PausedEvent : ResumedEvent); }));
}

// Releasing the signal connection also lets the next OnEnable pass its check and subscribe again.
void AnalyticsManager::OnDisable() {
    _onLogEvent.Release();
    _lifecycleSubscriptions.clear();
}

// The memory figures are extra: if they cannot be read, the error is logged under the event's name
// and the event is still sent without them.
void AnalyticsManager::LogLifecycleEvent(std::string_view eventName) {
    AnalyticsEventData data;
    try {
        const platform::ProcessMemory memory = _device.Memory();
        data.Set("Dev_AllocatedRam", Mebibytes(memory.allocated));
        data.Set("Dev_ReservedRam", Mebibytes(memory.reserved));
        data.Set("Dev_MonoRam", Mebibytes(memory.heap));
    } catch (const std::exception& error) {
        AnalyticsManagerLog.Error(std::string(eventName) +
                                  ": memory figures unavailable: " + error.what());
    }
    LogEvent(eventName, std::move(data));
}

}  // namespace trelk

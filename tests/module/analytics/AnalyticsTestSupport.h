/*
 * Gives a test both ends of the analytics path: device values enter through public fields, and
 * events leave as records that can be compared whole. The fake reads its fields at the moment of
 * each call, so a change shows in the next read. Recording at the provider catches events with the
 * defaults already added, while recording at the manager catches them bare. Names are copied into
 * owned strings, because the string_view passed in need not outlive the call.
 */
#pragma once
// Stand-ins shared by the analytics tests: a device source with fixed answers (each of which can
// be made to fail), and providers that record or throw.

#include "module/analytics/IAnalyticsManager.h"
#include "module/analytics/IAnalyticsProvider.h"
#include "platform/device/IDeviceInfo.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trelk::testing {

class FakeDeviceInfo final : public platform::IDeviceInfo {
public:
    std::string platform = "TestOS";
    std::string model = "Test Phone";
    std::string os = "TestOS 14";
    platform::ScreenSize screen{1080, 2340};
    std::optional<int> maxTextureSize = 4096;  // empty: the read fails
    std::optional<float> battery = 0.5f;       // empty: the read fails
    engine::Rect safeArea{0.0f, 96.0f, 1080.0f, 2200.0f};
    // In bytes: allocated 3145728, reserved 12582912 and 524288 for the last. An empty value makes
    // the read fail.
    std::optional<platform::ProcessMemory> memory = platform::ProcessMemory{3u << 20, 12u << 20, 1u << 19};

    std::string PlatformName() override { return platform; }
    std::string DeviceModel() override { return model; }
    std::string OperatingSystem() override { return os; }
    platform::ScreenSize Screen() override { return screen; }
    int MaxTextureSize() override { return Value(maxTextureSize, "no GPU here"); }
    float BatteryLevel() override { return Value(battery, "no battery here"); }
    engine::Rect SafeArea() override { return safeArea; }
    platform::ProcessMemory Memory() override { return Value(memory, "no memory figures here"); }

private:
    // Turns an emptied field into an exception carrying the given text, which tests then look for
    // in the log.
    template <typename T>
    static T Value(const std::optional<T>& value, const char* failure) {
        if (!value) {
            throw std::runtime_error(failure);
        }
        return *value;
    }
};

struct LoggedEvent {
    std::string name;
    // Empty means the event was sent without data, which compares unequal to an empty set of
    // parameters.
    std::optional<AnalyticsEventData> data;

    // Compares name and data, so two vectors of events are equal only with the same events in the
    // same order.
    friend bool operator==(const LoggedEvent&, const LoggedEvent&) = default;
};

class RecordingProvider final : public IAnalyticsProvider {
public:
    void LogEvent(std::string_view eventName, const AnalyticsEventData& eventData) override {
        events.push_back({std::string(eventName), eventData});
    }
    std::vector<LoggedEvent> events;
};

class ThrowingProvider final : public IAnalyticsProvider {
public:
    void LogEvent(std::string_view, const AnalyticsEventData&) override {
        // Counted before the throw, so failed calls are included.
        ++calls;
        throw std::runtime_error("provider is down");
    }
    int calls = 0;
};

// What ArAnalyticsManager asks of its manager, before any default parameter is added.
class RecordingAnalyticsManager final : public IAnalyticsManager {
public:
    void LogEvent(std::string_view eventName,
                  std::optional<AnalyticsEventData> eventData) override {
        events.push_back({std::string(eventName), std::move(eventData)});
    }
    std::vector<LoggedEvent> events;
};

}  // namespace trelk::testing

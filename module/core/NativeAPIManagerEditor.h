#pragma once
// The host bridge of desktop runs: there is no host app, so every call is recorded (by the host
// method name it would reach) for tests and the runner's scripted host, which may also observe
// calls as they happen to answer them like a host app would.

#include "module/core/INativeAPIManager.h"

#include <functional>
#include <string>
#include <vector>

namespace trelk {

struct HostCall {
    // "exitArScene", "onUnityReady", "goToPublish", "logEvent", "getSafeInsets".
    std::string method;
    std::vector<std::string> arguments;

    friend bool operator==(const HostCall&, const HostCall&) = default;
};

class NativeAPIManagerEditor final : public INativeAPIManager {
public:
    using Observer = std::function<void(const HostCall&)>;

    void ExitArScene(const std::string& param) override;
    void OnArModuleReady() override;
    void GoToPublish(const std::string& recordJson) override;
    void LogEvent(const std::string& eventName, const std::string& eventDataJson) override;
    [[nodiscard]] engine::Rect GetSafeArea() override;
    [[nodiscard]] std::string GetARCoreAuthToken() override;

    // Every call so far, oldest first. Main thread only.
    [[nodiscard]] const std::vector<HostCall>& Calls() const { return _calls; }
    // Calls to one host method, oldest first.
    [[nodiscard]] std::vector<HostCall> CallsTo(const std::string& method) const;
    [[nodiscard]] size_t CountOf(const std::string& method) const;
    void ClearCalls() { _calls.clear(); }

    // Runs after each call is recorded, on the calling (main) thread. Empty to stop observing.
    void SetObserver(Observer observer) { _observer = std::move(observer); }

private:
    void Record(std::string method, std::vector<std::string> arguments);

    std::vector<HostCall> _calls;
    Observer _observer;
};

}  // namespace trelk

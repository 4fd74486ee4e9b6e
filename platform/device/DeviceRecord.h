#pragma once
// What a simulated phone's device services did, in order: the desktop runner writes it into its
// report and tests assert on it. Main thread only (the desktop services append after their
// workers have handed back).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DeviceAction {
    // "gallery", "share", "permissions", "location", "browser".
    std::string Service;
    // What was asked: "save-image", "save-video", "pick-image", "load-image", "share", "prompt",
    // "request", "start", "stop", "open-url".
    std::string Action;
    // What it was about: a path, an album entry, a permission name, an address.
    std::string Subject;
    // How it ended: "saved", "denied", "cancelled", "picked", "shared", "granted", "failed: ...".
    std::string Outcome;
    // engine::Time::frameCount() when the action was recorded.
    int64_t Frame = 0;

    bool operator==(const DeviceAction&) const = default;
};

class DeviceRecord {
public:
    void Add(std::string service, std::string action, std::string subject, std::string outcome);

    [[nodiscard]] const std::vector<DeviceAction>& Actions() const { return _actions; }
    // The actions of one service and, when given, one kind, in order.
    [[nodiscard]] std::vector<DeviceAction> Find(std::string_view service,
                                                 std::string_view action = {}) const;
    void Clear() { _actions.clear(); }

    // One line per action: "frame 12 gallery save-image Trelk.AR Images/1.png -> saved".
    [[nodiscard]] std::string Describe() const;

private:
    std::vector<DeviceAction> _actions;
};

}  // namespace platform

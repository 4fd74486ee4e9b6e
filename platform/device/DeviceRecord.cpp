/*
 * Keeps an append-only list of device actions, each stamped with the frame in which it was added,
 * and offers filtered copies or plain text of it.
 */
#include "platform/device/DeviceRecord.h"

#include "engine/base/Time.h"

#include <fmt/format.h>

namespace platform {

void DeviceRecord::Add(std::string service, std::string action, std::string subject,
                       std::string outcome) {
    _actions.push_back({std::move(service), std::move(action), std::move(subject),
                        std::move(outcome), engine::Time::FrameCount()});
}

std::vector<DeviceAction> DeviceRecord::Find(std::string_view service,
                                             std::string_view action) const {
    std::vector<DeviceAction> found;
    for (const DeviceAction& entry : _actions) {
        // An empty action matches every kind, but the service is compared even when empty.
        // Find("share") thus returns all share entries, and Find("") only those without a service
        // name.
        if (entry.Service == service && (action.empty() || entry.Action == action)) {
            found.push_back(entry);
        }
    }
    return found;
}

std::string DeviceRecord::Describe() const {
    std::string text;
    for (const DeviceAction& entry : _actions) {
        text += fmt::format("frame {} {} {} {} -> {}\n", entry.Frame, entry.Service, entry.Action,
                            entry.Subject, entry.Outcome);
    }
    return text;
}

}  // namespace platform

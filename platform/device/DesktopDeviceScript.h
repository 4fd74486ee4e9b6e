#pragma once
// A simulated phone's device answers as a runner scenario writes them (JSON), and the phone's
// record as a report. Every key is optional; what a key does not name keeps its current answer:
//
//   {
//     "permissions":   {"android.permission.CAMERA": "denied"},      // granted|denied|shouldAsk
//     "promptAnswers": {"android.permission.ACCESS_FINE_LOCATION": "granted"},
//     "picks":         ["photos/beach.jpg", null],    // queued picks; null is a cancelled picker
//     "saveError":     "No space left on device",     // "" clears it
//     "shareAnswer":   "shared",                      // shared|notShared|unknown
//     "location": {
//       "switch": false,
//       "start":  {"outcome": "running", "seconds": 1.5},  // running|failed|initializing
//       "status": "running",                               // forced at once
//       "reading": {"latitude": 48.85, "longitude": 2.35, "altitude": 35,
//                   "horizontalAccuracy": 5, "timestamp": 1767000000}
//     }
//   }
//
// Relative pick paths are taken from `baseFolder` (the scenario's folder). A script that is not
// of this form throws DeviceScriptError naming the key; nothing of it is applied then.

#include "platform/device/DesktopDevice.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>

namespace platform {

class DeviceScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void ApplyDeviceScript(DesktopDevice& device, const nlohmann::json& script,
                       const std::filesystem::path& baseFolder = {});

// [{"frame": 12, "service": "gallery", "action": "save-image", "subject": "...", "outcome": "..."}]
[[nodiscard]] nlohmann::json DeviceRecordJson(const DeviceRecord& record);

}  // namespace platform

// The names of the device services' enums, as logs and the device record show them.

#include "platform/device/ILocationService.h"
#include "platform/device/IShareSheet.h"
#include "platform/device/Permissions.h"

namespace platform {

// Turns the enum values of the permission, share and location services into fixed lower-case
// words. The views point at string literals, so they stay valid for the whole run and callers may
// keep them without copying.
std::string_view ToString(PermissionStatus status) {
    switch (status) {
        case PermissionStatus::Denied:
            return "denied";
        case PermissionStatus::Granted:
            return "granted";
        case PermissionStatus::ShouldAsk:
            return "should-ask";
    }
    return "unknown";
}

std::string_view ToString(ShareResult result) {
    switch (result) {
        case ShareResult::Unknown:
            return "unknown";
        case ShareResult::Shared:
            return "shared";
        case ShareResult::NotShared:
            return "not-shared";
    }
    // Reads the same as ShareResult::Unknown, so a value outside the enum cannot be told from it
    // in the text.
    return "unknown";
}

std::string_view ToString(LocationServiceStatus status) {
    switch (status) {
        case LocationServiceStatus::Stopped:
            return "stopped";
        case LocationServiceStatus::Initializing:
            return "initializing";
        case LocationServiceStatus::Running:
            return "running";
        case LocationServiceStatus::Failed:
            return "failed";
    }
    return "unknown";
}

}  // namespace platform

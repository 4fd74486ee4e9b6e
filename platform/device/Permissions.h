#pragma once
// Runtime permissions as a phone grants them, and the names of those the module asks about.
//
// What the module may assume:
// - Main thread only.
// - Check answers at once from the permission's current state and never prompts the user.
// - Request may prompt the user: its task completes on the main thread, in a later frame than the
//   call (never inside it), with the state the permission has afterwards. Frames keep running while
//   the prompt is open. It never throws; an unknown permission name answers Denied.
// - Nothing here retries or remembers a refusal beyond what the platform itself keeps.

#include "engine/async/Task.h"

#include <string>
#include <string_view>

namespace platform {

enum class PermissionStatus {
    // Refused and not to be asked again; the user must change it in the system settings.
    Denied,
    Granted,
    // Not granted yet; a request will prompt the user.
    ShouldAsk,
};

[[nodiscard]] std::string_view ToString(PermissionStatus status);

namespace Permissions {
inline constexpr std::string_view AccessFineLocation = "android.permission.ACCESS_FINE_LOCATION";
// Saving pictures and videos into the gallery.
inline constexpr std::string_view WriteExternalStorage =
    "android.permission.WRITE_EXTERNAL_STORAGE";
// Picking pictures from the gallery.
inline constexpr std::string_view ReadExternalStorage = "android.permission.READ_EXTERNAL_STORAGE";
inline constexpr std::string_view Camera = "android.permission.CAMERA";
inline constexpr std::string_view RecordAudio = "android.permission.RECORD_AUDIO";
}  // namespace Permissions

class IPermissionService {
public:
    virtual ~IPermissionService() = default;

    [[nodiscard]] virtual PermissionStatus Check(std::string_view permission) const = 0;
    [[nodiscard]] virtual engine::Task<PermissionStatus> Request(std::string permission) = 0;
};

}  // namespace platform

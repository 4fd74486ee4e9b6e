#pragma once
// The states of a cloud anchor operation, with the numbers the cloud anchor service gives them.
// Only TaskInProgress is not final; every state but Success is a failure (None included).

#include <optional>
#include <string_view>

namespace platform {

enum class CloudAnchorState {
    None = 0,
    TaskInProgress = 1,
    Success = 2,
    ErrorInternal = 3,
    ErrorNotAuthorized = 4,
    ErrorResourceExhausted = 5,
    ErrorHostingDatasetProcessingFailed = 6,
    ErrorResolvingCloudIdNotFound = 7,
    ErrorResolvingPackageTooOld = 8,
    ErrorResolvingPackageTooNew = 9,
    ErrorHostingServiceUnavailable = 10,
    ErrorResolvingLocalizedTooFarAway = 11,
};

inline constexpr int CloudAnchorStateCount = 12;

// The state's name as written here ("ErrorHostingServiceUnavailable"); "" for a value outside the
// enumeration.
[[nodiscard]] std::string_view ToString(CloudAnchorState state);
// The state of that exact name; nothing for any other text.
[[nodiscard]] std::optional<CloudAnchorState> ParseCloudAnchorState(std::string_view name);
// Every state but TaskInProgress and Success.
[[nodiscard]] constexpr bool IsFailure(CloudAnchorState state) {
    return state != CloudAnchorState::TaskInProgress && state != CloudAnchorState::Success;
}

}  // namespace platform

/*
 * Maps cloud anchor states to names and back through one table, where a name's index is the
 * state's number.
 */
#include "platform/anchors/CloudAnchorState.h"

#include <array>

namespace platform {

namespace {

// Entries must stay in enum order: both conversions use the position alone, so a swapped pair
// would misname two states without any compile error.
constexpr std::array<std::string_view, CloudAnchorStateCount> Names = {
    "None",
    "TaskInProgress",
    "Success",
    "ErrorInternal",
    "ErrorNotAuthorized",
    "ErrorResourceExhausted",
    "ErrorHostingDatasetProcessingFailed",
    "ErrorResolvingCloudIdNotFound",
    "ErrorResolvingPackageTooOld",
    "ErrorResolvingPackageTooNew",
    "ErrorHostingServiceUnavailable",
    "ErrorResolvingLocalizedTooFarAway",
};

}  // namespace

std::string_view ToString(CloudAnchorState state) {
    // Signed, so that a negative value fails the range check instead of wrapping to a huge index.
    const auto index = static_cast<int>(state);
    return index >= 0 && index < CloudAnchorStateCount ? Names[static_cast<size_t>(index)]
                                                       : std::string_view();
}

std::optional<CloudAnchorState> ParseCloudAnchorState(std::string_view name) {
    for (size_t i = 0; i < Names.size(); ++i) {
        if (Names[i] == name) {
            return static_cast<CloudAnchorState>(i);
        }
    }
    return std::nullopt;
}

}  // namespace platform

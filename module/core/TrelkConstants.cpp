/*
 * Converts enums to text and back by using each enumerator's integer value as an index into an
 * array of names. The ToString overloads share one bounds-checked lookup, and the two parsers
 * search the same arrays in the other direction. Any change to an enum's members or their order
 * must be made in its array too.
 */
#include "module/core/TrelkConstants.h"

#include <array>

namespace trelk {

namespace {

// Index = enumerator value; the order is the declaration order of the enums.
constexpr std::array<std::string_view, TrelkConstants::ViewGraphEventCount> ViewGraphEventNames = {
    "AppInitComplete",     "ShowVideoPlayer",           "ShowScanningView",
    "SprayDiscovered",     "OnPhotoCaptured",           "ShowTextToolView",
    "HideTextToolView",    "ShowModeSelectionView",     "ShowFirstTimeScanningView",
    "ShowCreationTools",   "ShowStickerMenu",           "HideStickerMenu",
    "PhotosphereComplete", "CloudAnchorHostingSuccess", "EnablePhotoCapture",
    "RestartHosting",
};

// Too many entries fail to compile, but too few leave empty names at the end, which an empty text
// passed to the parser would match.
constexpr std::array<std::string_view, TrelkConstants::PopupNameCount> PopupNames = {
    "LoginErrorPopup",        "InvalidTextInputPopup",      "DiscoveredSprayPopup",
    "SprayAddedToCollection", "SprayRemovedFromCollection", "ImagesPermissionDenied",
    "HostFailurePopup",       "DiscoveryFailurePopup",      "ErrorDownloadingSprayDataPopup",
    "ErrorCollectingTrelk",   "ErrorSavingScreenshot",      "ErrorSharingScreenshot",
    "ScreenshotSharedPopup",  "VideoPlaybackErrorPopup",    "ExitCreationPopup",
    "VideoSavedResultPopup",
    "PublishFailurePopup",
};

template <typename Enum, size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& names, Enum value) {
    // A negative value wraps to a huge index, so the one comparison below covers both ends: -1 and
    // 17 both give "Unknown" for a popup.
    const auto index = static_cast<size_t>(value);
    return index < N ? names[index] : std::string_view("Unknown");
}

// Callers must name Enum, as no parameter mentions it. The match is case-sensitive:
// "LoginErrorPopup" gives index 0, "loginErrorPopup" gives nullopt.
template <typename Enum, size_t N>
std::optional<Enum> Parse(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view ToString(AppMode mode) {
    // The array is local, but its views point at string literals, so the returned text outlives
    // the call.
    constexpr std::array<std::string_view, 2> Names = {"Creation", "Discovery"};
    return NameOf(Names, mode);
}

std::string_view ToString(ExitReason reason) {
    constexpr std::array<std::string_view, 4> Names = {"None", "UserExit", "Publish",
                                                       "Initializing"};
    return NameOf(Names, reason);
}

std::string_view ToString(VideoRecorderType type) {
    constexpr std::array<std::string_view, 2> Names = {"Default", "Photosphere"};
    return NameOf(Names, type);
}

std::string_view ToString(ViewGraphEvent event) {
    return NameOf(ViewGraphEventNames, event);
}

std::string_view ToString(PopupName popup) {
    return NameOf(PopupNames, popup);
}

std::optional<ViewGraphEvent> ParseViewGraphEvent(std::string_view name) {
    return Parse<ViewGraphEvent>(ViewGraphEventNames, name);
}

std::optional<PopupName> ParsePopupName(std::string_view name) {
    return Parse<PopupName>(PopupNames, name);
}

}  // namespace trelk

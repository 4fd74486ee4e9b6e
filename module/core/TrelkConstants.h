#pragma once
// Names and enums shared by every subsystem of the module: scene names, the app's mode and exit
// reason, recorder kinds, the view-graph events and popup names (whose member names are the texts
// the UI flow graph and the popup database use), and the analytics event names.

#include <cstdint>
#include <optional>
#include <string_view>

namespace trelk {

namespace TrelkConstants {

// Record format version written into every published record.
inline constexpr std::string_view TemplatesDataVersion = "2";
// Time stamp in names of locally saved images (year to milliseconds, no separators).
inline constexpr std::string_view FilenameDateTimeFormat = "yyyyMMddHHmmssfff";

inline constexpr std::string_view CreationSceneName = "Creation";
inline constexpr std::string_view DiscoverySceneName = "Discovery";
inline constexpr std::string_view ExitTransitionSceneName = "ExitTransition";

enum class AppMode : int32_t { Creation = 0, Discovery = 1 };

// Why control was last handed back to the host.
enum class ExitReason : int32_t { None = 0, UserExit = 1, Publish = 2, Initializing = 3 };

enum class VideoRecorderType : int32_t { Default = 0, Photosphere = 1 };

enum class ViewGraphEvent : int32_t {
    AppInitComplete,
    ShowVideoPlayer,
    ShowScanningView,
    SprayDiscovered,
    OnPhotoCaptured,
    ShowTextToolView,
    HideTextToolView,
    ShowModeSelectionView,
    ShowFirstTimeScanningView,
    ShowCreationTools,
    ShowStickerMenu,
    HideStickerMenu,
    PhotosphereComplete,
    CloudAnchorHostingSuccess,
    EnablePhotoCapture,
    RestartHosting,
};
inline constexpr int ViewGraphEventCount = 16;

enum class PopupName : int32_t {
    LoginErrorPopup,
    InvalidTextInputPopup,
    DiscoveredSprayPopup,
    SprayAddedToCollection,
    SprayRemovedFromCollection,
    ImagesPermissionDenied,
    HostFailurePopup,
    DiscoveryFailurePopup,
    ErrorDownloadingSprayDataPopup,
    ErrorCollectingTrelk,
    ErrorSavingScreenshot,
    ErrorSharingScreenshot,
    ScreenshotSharedPopup,
    VideoPlaybackErrorPopup,
    ExitCreationPopup,
    VideoSavedResultPopup,
    // A record that could not be written for the hand-over to the host.
    PublishFailurePopup,
};
inline constexpr int PopupNameCount = 17;

// Analytics event names as the host's analytics service receives them.
namespace Analytics {
inline constexpr std::string_view DiscoverTrelkResolveSucceeded =
    "discover_trelk_resolve_succeeded";
inline constexpr std::string_view CreateTrelkPlaneOutsideTapped =
    "create_trelk_plane_outside_tapped";
inline constexpr std::string_view CreateTrelkPlaneInsideTapped = "create_trelk_plane_inside_tapped";
// The space is part of the name the dashboards already use.
inline constexpr std::string_view CreateTrelkOutsideCreatable =
    "create_trelk_outside_creatable area";
inline constexpr std::string_view CreateTrelkFirstToolSelected = "create_trelk_first_tool_selected";
inline constexpr std::string_view CreateTrelkToolSelected = "create_trelk_tool_selected";
inline constexpr std::string_view CreateTrelkContentRotated = "create_trelk_content_rotated";
inline constexpr std::string_view CreateTrelkContentScaled = "create_trelk_content_scaled";
inline constexpr std::string_view CreateTrelkStickerPlaced = "create_trelk_sticker_placed";
inline constexpr std::string_view CreateTrelkStickerCategory = "create_trelk_sticker_category";
inline constexpr std::string_view CreateTrelkContentDeleted = "create_trelk_content_deleted";
inline constexpr std::string_view CreateTrelkDoneTapped = "create_trelk_done_tapped";
inline constexpr std::string_view CreateTrelkPhotosphereFinished =
    "create_trelk_photosphere_finished";
inline constexpr std::string_view CreateTrelkPhotosphereHelpButtonTapped =
    "create_trelk_photosphere_help_tapped";
inline constexpr std::string_view CreateTrelkPhotosphereTimeSpent =
    "create_trelk_photosphere_time_spent";
inline constexpr std::string_view CreateTrelkPhotoshootTimeSpent =
    "create_trelk_photoshoot_time_spent";
inline constexpr std::string_view CreateTrelkSegmentationTapped =
    "create_trelk_segmentation_tapped";
inline constexpr std::string_view CreateTrelkPhotoshootTapped = "create_trelk_photoshoot_tapped";
inline constexpr std::string_view CreateTrelkPhotoshootTaken = "create_trelk_photoshoot_taken";
inline constexpr std::string_view CreateTrelkSendTapped = "create_trelk_send_tapped";
inline constexpr std::string_view CreateTrelkPublishType = "create_trelk_publish_type";
inline constexpr std::string_view DiscoverTrelkTimeSpent = "discover_trelk_time_spent";
inline constexpr std::string_view DiscoverVideoHintTapped = "discover_video_hint_tapped";
inline constexpr std::string_view DiscoverFirstToolSelected = "discover_first_tool_selected";
inline constexpr std::string_view DiscoverPhotoshootTapped = "discover_photoshoot_tapped";
inline constexpr std::string_view DiscoverPhotoshootCount = "discover_photoshoot_count";
inline constexpr std::string_view DiscoverPhotoshootTaken = "discover_photoshoot_taken";
inline constexpr std::string_view CreationPhotoshootTaken = "create_trelk_photo_taken_in_edit";
inline constexpr std::string_view CreationPictureDownloaded =
    "create_trelk_photo_downloaded_in_edit";
inline constexpr std::string_view CreationPictureShared = "create_trelk_photo_shared_in_edit";
inline constexpr std::string_view DiscoverPictureDownloaded = "discover_download_photo_tapped";
inline constexpr std::string_view DiscoverPictureShared = "discover_share_photo_tapped";
inline constexpr std::string_view DiscoverSegmentationTapped = "discover_segmentation_tapped";
inline constexpr std::string_view DiscoverLikeTapped = "discover_like_tapped";
inline constexpr std::string_view DiscoverUnlikeTapped = "discover_unlike_tapped";
inline constexpr std::string_view SecondTrelkResolved = "second_trelk_resolved";
inline constexpr std::string_view FailedToHostAnchor = "failed_to_host_cloud_anchor";
}  // namespace Analytics

}  // namespace TrelkConstants

using TrelkConstants::AppMode;
using TrelkConstants::ExitReason;
using TrelkConstants::PopupName;
using TrelkConstants::VideoRecorderType;
using TrelkConstants::ViewGraphEvent;

// Member names as text ("UserExit", "ShowScanningView", "ExitCreationPopup", ...).
[[nodiscard]] std::string_view ToString(AppMode mode);
[[nodiscard]] std::string_view ToString(ExitReason reason);
[[nodiscard]] std::string_view ToString(VideoRecorderType type);
[[nodiscard]] std::string_view ToString(ViewGraphEvent event);
[[nodiscard]] std::string_view ToString(PopupName popup);

// The member whose name is `name` exactly; empty for any other text.
[[nodiscard]] std::optional<ViewGraphEvent> ParseViewGraphEvent(std::string_view name);
[[nodiscard]] std::optional<PopupName> ParsePopupName(std::string_view name);

}  // namespace trelk

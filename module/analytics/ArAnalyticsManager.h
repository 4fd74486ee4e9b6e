#pragma once
// The product's analytics vocabulary: one operation per thing a user does in the AR scenes, each
// sending its named event with its parameters. Events marked "once" are sent at most once per run
// of the module: their flags are cleared when the app-wide context initialises this service and
// never again, so leaving and re-entering the AR scenes does not send them anew.
//
// An app-wide service; it holds the analytics manager by reference (the app-wide context keeps
// both). Main thread only.

#include "engine/di/Lifecycle.h"
#include "module/analytics/IAnalyticsManager.h"
#include "module/core/TrelkConstants.h"
#include "module/records/StickerRecords.h"
#include "module/records/TrelkData.h"

#include <bitset>
#include <cstdint>
#include <string_view>

namespace trelk {

class ArAnalyticsManager final : public engine::IInitializable {
public:
    explicit ArAnalyticsManager(IAnalyticsManager& analyticsManager)
        : _analyticsManager(analyticsManager) {}

    void Initialize() override;

    // Creation: surface and tools.
    void UserTappedInsideARPlane();
    void UserTappedOutsideARPlane();
    void UserAttemptedToCreateOutsideCreationZone();
    void CreationFirstUseToolCurrentSession(std::string_view tool);  // once
    void CreationToolSelected(std::string_view tool);
    void UserRotatedCreationContent();  // once
    void UserScaledCreationContent();   // once
    void UserDeletedContent();          // once
    // Two events: the sticker's texture name, then its category (a null text is sent empty).
    void UserPlacedSticker(const SpriteSticker& spriteSticker);
    void CreationDoneTapped();  // once

    // Creation: photosphere and photo hint.
    void PhotosphereCompleted(bool userSkipped);  // once
    void PhotosphereHelpButton();
    // "time" is whole seconds times 1000 (12.7 s gives 12000). A negative or non-finite duration
    // is sent as 0, one beyond the 32-bit range as the largest value, both with a warning.
    void TrackPhotosphereDuration(float seconds, bool userSkipped);
    // Once for both modes together: the event names the mode of the first toggle.
    void SegmentationToggled(AppMode appMode, std::string_view trelkId);
    void TrackPhotoCaptureDuration(float seconds);
    void CapturedPhotoHint(bool segmentationEnabled);
    void CapturePhotoHintTapped();  // once

    // Discovery.
    // Null sends nothing. "type" is "public" for VisibleType 0, else "private".
    void DiscoveredTrelkSuccess(const TrelkData* record);
    void TrackResolveTrelkDuration(std::string_view trelkId, float seconds);
    void DiscoveryVideoHintTapped(std::string_view trelkId);
    void DiscoveryFirstUseTool(std::string_view tool, std::string_view trelkId);  // once
    void DiscoveryShowPhotoCaptureTapped(std::string_view trelkId);               // once
    void DiscoveryScreenshotCaptureCount(std::string_view trelkId);
    void TrelkLikedOrUnliked(bool isLiked, std::string_view trelkId);

    // Both modes.
    void ScreenshotTaken(std::string_view trelkId, bool segmentationEnabled, AppMode appMode);
    void PictureDownloaded(AppMode appMode);
    void PictureShared(AppMode appMode);
    void FailedToHostAnchor(std::string_view error);

    // The "time" of TrackPhotosphereDuration for `seconds`.
    [[nodiscard]] static uint32_t PhotosphereTimeMilliseconds(float seconds);

private:
    enum class Once {
        CreationFirstTool,
        ContentRotated,
        ContentScaled,
        ContentDeleted,
        CreationDoneTapped,
        PhotosphereCompleted,
        SegmentationToggled,
        PhotoHintCaptureTapped,
        DiscoveryFirstTool,
        DiscoveryPhotoCaptureTapped,
        Count,
    };

    // True the first time for `flag` in this run, and marks it sent.
    [[nodiscard]] bool FirstTime(Once flag);
    void Send(std::string_view eventName, std::optional<AnalyticsEventData> eventData = {});

    IAnalyticsManager& _analyticsManager;
    std::bitset<static_cast<size_t>(Once::Count)> _sent;
};

}  // namespace trelk

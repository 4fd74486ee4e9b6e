/*
 * Turns user actions in the AR scenes into named events with their parameters and passes them all
 * through Send to the analytics manager. Actions that count once first ask FirstTime, which keeps
 * one bit per action in a shared set; the others are sent at each call. Initialize clears that
 * set, so calling it again would let the once events out a second time. Where creation and
 * discovery have separate events, the app mode passed by the caller picks the name.
 */
#include "module/analytics/ArAnalyticsManager.h"

#include "engine/base/log.h"

#include <cmath>
#include <limits>
#include <string>

namespace trelk {
namespace {

const engine::Logger ArAnalyticsManagerLog("ArAnalyticsManager");

namespace Events = TrelkConstants::Analytics;

constexpr std::string_view TrelkIdKey = "trelk_id";

// Makes an owned string from a view, so that the parameters do not depend on the caller's buffer
// after the call.
std::string Text(std::string_view text) {
    return std::string(text);
}

}  // namespace

void ArAnalyticsManager::Initialize() {
    _sent.reset();
}

// Tests and marks in one step, so a caller must send its event whenever this returns true: asking
// a second time gives false. The flag is set before the event goes out, so an event whose sending
// throws still counts as sent and is not tried again.
bool ArAnalyticsManager::FirstTime(Once flag) {
    const auto index = static_cast<size_t>(flag);
    if (_sent.test(index)) {
        return false;
    }
    _sent.set(index);
    return true;
}

void ArAnalyticsManager::Send(std::string_view eventName,
                              std::optional<AnalyticsEventData> eventData) {
    _analyticsManager.LogEvent(eventName, std::move(eventData));
}

void ArAnalyticsManager::UserTappedInsideARPlane() {
    Send(Events::CreateTrelkPlaneInsideTapped);
}

void ArAnalyticsManager::UserTappedOutsideARPlane() {
    Send(Events::CreateTrelkPlaneOutsideTapped);
}

void ArAnalyticsManager::UserAttemptedToCreateOutsideCreationZone() {
    Send(Events::CreateTrelkOutsideCreatable);
}

// The flag is shared by all tools: after "brush" has been reported, a first use of "eraser" sends
// nothing here. CreationToolSelected is the one that reports each selection.
void ArAnalyticsManager::CreationFirstUseToolCurrentSession(std::string_view tool) {
    if (FirstTime(Once::CreationFirstTool)) {
        Send(Events::CreateTrelkFirstToolSelected, AnalyticsEventData{{"tool", Text(tool)}});
    }
}

void ArAnalyticsManager::CreationToolSelected(std::string_view tool) {
    Send(Events::CreateTrelkToolSelected, AnalyticsEventData{{"tool", Text(tool)}});
}

void ArAnalyticsManager::UserRotatedCreationContent() {
    if (FirstTime(Once::ContentRotated)) {
        Send(Events::CreateTrelkContentRotated);
    }
}

void ArAnalyticsManager::UserScaledCreationContent() {
    if (FirstTime(Once::ContentScaled)) {
        Send(Events::CreateTrelkContentScaled);
    }
}

void ArAnalyticsManager::UserDeletedContent() {
    if (FirstTime(Once::ContentDeleted)) {
        Send(Events::CreateTrelkContentDeleted);
    }
}

// The texture name and the category travel as two separate events, so one placement gives two
// calls to the manager, with the name first.
void ArAnalyticsManager::UserPlacedSticker(const SpriteSticker& spriteSticker) {
    Send(Events::CreateTrelkStickerPlaced,
         AnalyticsEventData{{"name", spriteSticker.StickerTextureName.value_or("")}});
    Send(Events::CreateTrelkStickerCategory,
         AnalyticsEventData{{"category", spriteSticker.StickerCategory.value_or("")}});
}

void ArAnalyticsManager::CreationDoneTapped() {
    if (FirstTime(Once::CreationDoneTapped)) {
        Send(Events::CreateTrelkDoneTapped);
    }
}

void ArAnalyticsManager::PhotosphereCompleted(bool userSkipped) {
    if (FirstTime(Once::PhotosphereCompleted)) {
        Send(Events::CreateTrelkPhotosphereFinished, AnalyticsEventData{{"skipped", userSkipped}});
    }
}

void ArAnalyticsManager::PhotosphereHelpButton() {
    Send(Events::CreateTrelkPhotosphereHelpButtonTapped);
}

// Fractions of a second are cut before the multiplication, so 0.9 s gives 0 and 59.99 s gives
// 59000. Infinity gives 0 like the other non-finite values, not the largest value.
uint32_t ArAnalyticsManager::PhotosphereTimeMilliseconds(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0f) {
        return 0;
    }
    constexpr double Largest = std::numeric_limits<uint32_t>::max();
    // The product is formed in double, which holds every whole number of the 32-bit range exactly;
    // float does not. The range is tested before the cast because converting a double that does
    // not fit into uint32_t is undefined. 4294967 s still fits as 4294967000, while 4294968 s is
    // sent as 4294967295.
    const double milliseconds = std::trunc(static_cast<double>(seconds)) * 1000.0;
    return milliseconds >= Largest ? std::numeric_limits<uint32_t>::max()
                                   : static_cast<uint32_t>(milliseconds);
}

void ArAnalyticsManager::TrackPhotosphereDuration(float seconds, bool userSkipped) {
    const uint32_t time = PhotosphereTimeMilliseconds(seconds);
    // The input is tested again because a result of 0 alone proves nothing: 0.5 s is a valid
    // duration and also gives 0. The largest value does mark an overflow without doubt, since a
    // regular result is a multiple of 1000 and 4294967295 is not.
    if (!std::isfinite(seconds) || seconds < 0.0f || time == std::numeric_limits<uint32_t>::max()) {
        ArAnalyticsManagerLog.Warning("TrackPhotosphereDuration: " + std::to_string(seconds) +
                                      " s is no duration; sent as " + std::to_string(time) + " ms");
    }
    Send(Events::CreateTrelkPhotosphereTimeSpent,
         AnalyticsEventData{{"time", time}, {"skipped", userSkipped}});
}

// One flag serves both modes, so a first toggle in creation also silences a later one in
// discovery. The trelk id goes only with the discovery event; in creation the argument is ignored.
void ArAnalyticsManager::SegmentationToggled(AppMode appMode, std::string_view trelkId) {
    if (!FirstTime(Once::SegmentationToggled)) {
        return;
    }
    if (appMode == AppMode::Creation) {
        Send(Events::CreateTrelkSegmentationTapped);
    } else {
        Send(Events::DiscoverSegmentationTapped,
             AnalyticsEventData{{Text(TrelkIdKey), Text(trelkId)}});
    }
}

void ArAnalyticsManager::TrackPhotoCaptureDuration(float seconds) {
    // Here "time" is the duration in seconds, unrounded, whereas the photosphere event uses the
    // same key for milliseconds.
    Send(Events::CreateTrelkPhotoshootTimeSpent, AnalyticsEventData{{"time", seconds}});
}

void ArAnalyticsManager::CapturedPhotoHint(bool segmentationEnabled) {
    Send(Events::CreateTrelkPhotoshootTaken,
         AnalyticsEventData{{"segmentation", segmentationEnabled}});
}

void ArAnalyticsManager::CapturePhotoHintTapped() {
    if (FirstTime(Once::PhotoHintCaptureTapped)) {
        Send(Events::CreateTrelkPhotoshootTapped);
    }
}

void ArAnalyticsManager::DiscoveredTrelkSuccess(const TrelkData* record) {
    if (record == nullptr) {
        ArAnalyticsManagerLog.Warning("DiscoveredTrelkSuccess: no record, nothing sent");
        return;
    }
    // A record without an id is still reported, with an empty "trelk_id".
    Send(Events::DiscoverTrelkResolveSucceeded,
         AnalyticsEventData{{Text(TrelkIdKey), record->Id.value_or("")},
                            {"type", Text(record->VisibleType != 0 ? "private" : "public")}});
}

// Sent at each call with "time" in seconds, fraction included; the value is not checked or limited
// as the photosphere duration is.
void ArAnalyticsManager::TrackResolveTrelkDuration(std::string_view trelkId, float seconds) {
    Send(Events::DiscoverTrelkTimeSpent,
         AnalyticsEventData{{"time", seconds}, {Text(TrelkIdKey), Text(trelkId)}});
}

void ArAnalyticsManager::DiscoveryVideoHintTapped(std::string_view trelkId) {
    Send(Events::DiscoverVideoHintTapped, AnalyticsEventData{{Text(TrelkIdKey), Text(trelkId)}});
}

void ArAnalyticsManager::DiscoveryFirstUseTool(std::string_view tool, std::string_view trelkId) {
    if (FirstTime(Once::DiscoveryFirstTool)) {
        Send(Events::DiscoverFirstToolSelected,
             AnalyticsEventData{{Text(TrelkIdKey), Text(trelkId)}, {"tool", Text(tool)}});
    }
}

void ArAnalyticsManager::DiscoveryShowPhotoCaptureTapped(std::string_view trelkId) {
    if (FirstTime(Once::DiscoveryPhotoCaptureTapped)) {
        Send(Events::DiscoverPhotoshootTapped,
             AnalyticsEventData{{Text(TrelkIdKey), Text(trelkId)}});
    }
}

void ArAnalyticsManager::DiscoveryScreenshotCaptureCount(std::string_view trelkId) {
    Send(Events::DiscoverPhotoshootCount, AnalyticsEventData{{Text(TrelkIdKey), Text(trelkId)}});
}

// The direction of the change is in the event name, not in a parameter, and each tap is sent, so
// liking and then unliking gives two events.
void ArAnalyticsManager::TrelkLikedOrUnliked(bool isLiked, std::string_view trelkId) {
    Send(isLiked ? Events::DiscoverLikeTapped : Events::DiscoverUnlikeTapped,
         AnalyticsEventData{{Text(TrelkIdKey), Text(trelkId)}});
}

void ArAnalyticsManager::ScreenshotTaken(std::string_view trelkId, bool segmentationEnabled,
                                         AppMode appMode) {
    Send(appMode == AppMode::Creation ? Events::CreationPhotoshootTaken
                                      : Events::DiscoverPhotoshootTaken,
         AnalyticsEventData{{Text(TrelkIdKey), Text(trelkId)},
                            {"segmentation", segmentationEnabled}});
}

// Any mode other than Creation is reported as discovery, so a mode added to AppMode would fall
// under the discovery name here and in the other methods that choose by mode.
void ArAnalyticsManager::PictureDownloaded(AppMode appMode) {
    Send(appMode == AppMode::Creation ? Events::CreationPictureDownloaded
                                      : Events::DiscoverPictureDownloaded);
}

void ArAnalyticsManager::PictureShared(AppMode appMode) {
    Send(appMode == AppMode::Creation ? Events::CreationPictureShared
                                      : Events::DiscoverPictureShared);
}

void ArAnalyticsManager::FailedToHostAnchor(std::string_view error) {
    Send(Events::FailedToHostAnchor, AnalyticsEventData{{"error", Text(error)}});
}

}  // namespace trelk

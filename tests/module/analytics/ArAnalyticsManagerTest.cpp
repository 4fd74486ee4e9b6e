// The product events: names, parameters and their types, once-flags, the mode-dependent names and
// the "time" encodings.

#include "AnalyticsTestSupport.h"
#include "engine/base/log.h"
#include "module/analytics/ArAnalyticsManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace trelk::testing {
namespace {

using Events = std::vector<LoggedEvent>;

// Leaving out the data gives an empty optional, not an empty set. An expectation written as
// Event("name") therefore demands that the manager was handed no parameters at all.
LoggedEvent Event(std::string name, std::optional<AnalyticsEventData> data = std::nullopt) {
    return {std::move(name), std::move(data)};
}

class ArAnalyticsManagerTest : public ::testing::Test {
protected:
    // Puts the once-flags into their starting state before each test, as several tests call it
    // again to begin a new run.
    void SetUp() override { analytics.Initialize(); }

    // Declared before analytics, which is constructed with it and sends its events to it. It
    // stands in for the real manager, so the expected data here contains no default parameters.
    RecordingAnalyticsManager manager;
    ArAnalyticsManager analytics{manager};
};

TEST_F(ArAnalyticsManagerTest, EachOperationSendsItsEventWithTypedParameters) {
    SpriteSticker sticker;
    // The theme is set although neither sticker event carries it; the exact comparison below would
    // show it if it were sent.
    sticker.StickerTheme = "Summer";
    sticker.StickerCategory = "Animals";
    sticker.StickerTextureName = "Cat_01";

    // The expected value is the complete list of events, so a call that sends one too many fails
    // as well as one that sends too few.
    struct Case {
        const char* operation;
        std::function<void(ArAnalyticsManager&)> call;
        Events expected;
    };
    // Some rows pin details that are easy to lose. Placing a sticker sends two events, name first
    // and category second. The photosphere's 31.5 seconds become the integer 31000, while the
    // capture and resolve times stay floats in seconds. The mode picks the event name for
    // screenshots, downloads and shares, and the flag picks between like and unlike. The space in
    // "create_trelk_outside_creatable area" is part of the name as it is sent.
    const std::vector<Case> cases = {
        {"UserTappedInsideARPlane",
         [](auto& a) { a.UserTappedInsideARPlane(); },
         {Event("create_trelk_plane_inside_tapped")}},
        {"UserTappedOutsideARPlane",
         [](auto& a) { a.UserTappedOutsideARPlane(); },
         {Event("create_trelk_plane_outside_tapped")}},
        {"UserAttemptedToCreateOutsideCreationZone",
         [](auto& a) { a.UserAttemptedToCreateOutsideCreationZone(); },
         {Event("create_trelk_outside_creatable area")}},
        {"CreationFirstUseToolCurrentSession",
         [](auto& a) { a.CreationFirstUseToolCurrentSession("Text"); },
         {Event("create_trelk_first_tool_selected", AnalyticsEventData{{"tool", "Text"}})}},
        {"CreationToolSelected",
         [](auto& a) { a.CreationToolSelected("Sticker"); },
         {Event("create_trelk_tool_selected", AnalyticsEventData{{"tool", "Sticker"}})}},
        {"UserRotatedCreationContent",
         [](auto& a) { a.UserRotatedCreationContent(); },
         {Event("create_trelk_content_rotated")}},
        {"UserScaledCreationContent",
         [](auto& a) { a.UserScaledCreationContent(); },
         {Event("create_trelk_content_scaled")}},
        {"UserDeletedContent",
         [](auto& a) { a.UserDeletedContent(); },
         {Event("create_trelk_content_deleted")}},
        {"UserPlacedSticker",
         [&](auto& a) { a.UserPlacedSticker(sticker); },
         {Event("create_trelk_sticker_placed", AnalyticsEventData{{"name", "Cat_01"}}),
          Event("create_trelk_sticker_category", AnalyticsEventData{{"category", "Animals"}})}},
        {"CreationDoneTapped",
         [](auto& a) { a.CreationDoneTapped(); },
         {Event("create_trelk_done_tapped")}},
        {"PhotosphereCompleted",
         [](auto& a) { a.PhotosphereCompleted(true); },
         {Event("create_trelk_photosphere_finished", AnalyticsEventData{{"skipped", true}})}},
        {"PhotosphereHelpButton",
         [](auto& a) { a.PhotosphereHelpButton(); },
         {Event("create_trelk_photosphere_help_tapped")}},
        {"TrackPhotosphereDuration",
         [](auto& a) { a.TrackPhotosphereDuration(31.5f, false); },
         {Event("create_trelk_photosphere_time_spent",
                AnalyticsEventData{{"time", uint32_t{31000}}, {"skipped", false}})}},
        {"TrackPhotoCaptureDuration",
         [](auto& a) { a.TrackPhotoCaptureDuration(4.25f); },
         {Event("create_trelk_photoshoot_time_spent", AnalyticsEventData{{"time", 4.25f}})}},
        {"CapturedPhotoHint",
         [](auto& a) { a.CapturedPhotoHint(true); },
         {Event("create_trelk_photoshoot_taken", AnalyticsEventData{{"segmentation", true}})}},
        {"CapturePhotoHintTapped",
         [](auto& a) { a.CapturePhotoHintTapped(); },
         {Event("create_trelk_photoshoot_tapped")}},
        {"TrackResolveTrelkDuration",
         [](auto& a) { a.TrackResolveTrelkDuration("t-1", 2.5f); },
         {Event("discover_trelk_time_spent",
                AnalyticsEventData{{"time", 2.5f}, {"trelk_id", "t-1"}})}},
        {"DiscoveryVideoHintTapped",
         [](auto& a) { a.DiscoveryVideoHintTapped("t-1"); },
         {Event("discover_video_hint_tapped", AnalyticsEventData{{"trelk_id", "t-1"}})}},
        {"DiscoveryFirstUseTool",
         [](auto& a) { a.DiscoveryFirstUseTool("Like", "t-1"); },
         {Event("discover_first_tool_selected",
                AnalyticsEventData{{"trelk_id", "t-1"}, {"tool", "Like"}})}},
        {"DiscoveryShowPhotoCaptureTapped",
         [](auto& a) { a.DiscoveryShowPhotoCaptureTapped("t-1"); },
         {Event("discover_photoshoot_tapped", AnalyticsEventData{{"trelk_id", "t-1"}})}},
        {"DiscoveryScreenshotCaptureCount",
         [](auto& a) { a.DiscoveryScreenshotCaptureCount("t-1"); },
         {Event("discover_photoshoot_count", AnalyticsEventData{{"trelk_id", "t-1"}})}},
        {"TrelkLiked",
         [](auto& a) { a.TrelkLikedOrUnliked(true, "t-1"); },
         {Event("discover_like_tapped", AnalyticsEventData{{"trelk_id", "t-1"}})}},
        {"TrelkUnliked",
         [](auto& a) { a.TrelkLikedOrUnliked(false, "t-1"); },
         {Event("discover_unlike_tapped", AnalyticsEventData{{"trelk_id", "t-1"}})}},
        {"ScreenshotTaken in creation",
         [](auto& a) { a.ScreenshotTaken("", false, AppMode::Creation); },
         {Event("create_trelk_photo_taken_in_edit",
                AnalyticsEventData{{"trelk_id", ""}, {"segmentation", false}})}},
        {"ScreenshotTaken in discovery",
         [](auto& a) { a.ScreenshotTaken("t-1", true, AppMode::Discovery); },
         {Event("discover_photoshoot_taken",
                AnalyticsEventData{{"trelk_id", "t-1"}, {"segmentation", true}})}},
        {"PictureDownloaded in creation",
         [](auto& a) { a.PictureDownloaded(AppMode::Creation); },
         {Event("create_trelk_photo_downloaded_in_edit")}},
        {"PictureDownloaded in discovery",
         [](auto& a) { a.PictureDownloaded(AppMode::Discovery); },
         {Event("discover_download_photo_tapped")}},
        {"PictureShared in creation",
         [](auto& a) { a.PictureShared(AppMode::Creation); },
         {Event("create_trelk_photo_shared_in_edit")}},
        {"PictureShared in discovery",
         [](auto& a) { a.PictureShared(AppMode::Discovery); },
         {Event("discover_share_photo_tapped")}},
        {"FailedToHostAnchor",
         [](auto& a) { a.FailedToHostAnchor("ErrorNotAuthorized"); },
         {Event("failed_to_host_cloud_anchor",
                AnalyticsEventData{{"error", "ErrorNotAuthorized"}})}},
    };
    for (const Case& c : cases) {
        manager.events.clear();
        // Resets the once-flags, so no row depends on what an earlier row has already sent and
        // rows can be moved or added freely.
        analytics.Initialize();
        c.call(analytics);
        EXPECT_EQ(manager.events, c.expected) << c.operation;
    }
}

// The flags are used up within one run, with no Initialize between the cases. Two operations
// sharing a flag would leave the later one silent, so this also shows that the listed flags are
// separate, such as the first tool in creation and in discovery.
TEST_F(ArAnalyticsManagerTest, OnceEventsAreSentOnlyOnTheirFirstCall) {
    struct Case {
        const char* operation;
        // The second argument is the number of the call, which lets a case pass different
        // parameters the first time and afterwards.
        std::function<void(ArAnalyticsManager&, int)> call;
        const char* event;
    };
    const std::vector<Case> cases = {
        {"CreationFirstUseToolCurrentSession",
         [](auto& a, int i) { a.CreationFirstUseToolCurrentSession(i == 0 ? "Text" : "Sticker"); },
         "create_trelk_first_tool_selected"},
        {"UserRotatedCreationContent", [](auto& a, int) { a.UserRotatedCreationContent(); },
         "create_trelk_content_rotated"},
        {"UserScaledCreationContent", [](auto& a, int) { a.UserScaledCreationContent(); },
         "create_trelk_content_scaled"},
        {"UserDeletedContent", [](auto& a, int) { a.UserDeletedContent(); },
         "create_trelk_content_deleted"},
        {"CreationDoneTapped", [](auto& a, int) { a.CreationDoneTapped(); },
         "create_trelk_done_tapped"},
        {"PhotosphereCompleted", [](auto& a, int i) { a.PhotosphereCompleted(i != 0); },
         "create_trelk_photosphere_finished"},
        {"CapturePhotoHintTapped", [](auto& a, int) { a.CapturePhotoHintTapped(); },
         "create_trelk_photoshoot_tapped"},
        {"DiscoveryFirstUseTool", [](auto& a, int) { a.DiscoveryFirstUseTool("Like", "t-1"); },
         "discover_first_tool_selected"},
        {"DiscoveryShowPhotoCaptureTapped",
         [](auto& a, int) { a.DiscoveryShowPhotoCaptureTapped("t-1"); },
         "discover_photoshoot_tapped"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            c.call(analytics, i);
        }
    }
    // Three calls per case must leave one event each, so the total equals the number of cases.
    // Asserted, because the loop below indexes both lists together.
    ASSERT_EQ(manager.events.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(manager.events[i].name, cases[i].event) << cases[i].operation;
    }
    // The first call's parameters are the ones sent.
    EXPECT_EQ(manager.events[0].data, (AnalyticsEventData{{"tool", "Text"}}));
    // Index 5 is the PhotosphereCompleted row and index 0 the first-tool row, so moving rows in
    // the table means changing these numbers. The first call passed false and the later ones true;
    // false must be what was sent.
    EXPECT_EQ(manager.events[5].data, (AnalyticsEventData{{"skipped", false}}));
}

// The counterpart of the test above: two operations called three times each give six events.
TEST_F(ArAnalyticsManagerTest, EventsWithoutOnceFlagRepeat) {
    for (int i = 0; i < 3; ++i) {
        analytics.CreationToolSelected("Text");
        analytics.PhotosphereHelpButton();
    }
    EXPECT_EQ(manager.events.size(), 6u);
}

// Whichever mode toggles first decides the event, and the other mode is then silent too. Here
// creation comes first, so the discovery toggle for "t-1" leaves no trace, and the creation event
// carries no parameters.
TEST_F(ArAnalyticsManagerTest, OneSegmentationFlagServesBothModes) {
    analytics.SegmentationToggled(AppMode::Creation, "");
    analytics.SegmentationToggled(AppMode::Discovery, "t-1");
    analytics.SegmentationToggled(AppMode::Creation, "");
    EXPECT_EQ(manager.events, Events{Event("create_trelk_segmentation_tapped")});

    // A run whose first toggle is in discovery names that mode and carries the trelk.
    manager.events.clear();
    // Initialize is what makes the flag available again; clearing the recorded events alone would
    // leave the next toggle silent.
    analytics.Initialize();
    analytics.SegmentationToggled(AppMode::Discovery, "t-1");
    analytics.SegmentationToggled(AppMode::Creation, "");
    EXPECT_EQ(
        manager.events,
        (Events{Event("discover_segmentation_tapped", AnalyticsEventData{{"trelk_id", "t-1"}})}));
}

TEST_F(ArAnalyticsManagerTest, PhotosphereTimeIsWholeSecondsTimesAThousand) {
    constexpr uint32_t Largest = std::numeric_limits<uint32_t>::max();
    struct Case {
        float seconds;
        uint32_t milliseconds;
    };
    // The last two rows sit on either side of the uint32_t limit of 4294967295. 4294967 seconds
    // give 4294967000, which still fits, and a float holds that whole number exactly because it is
    // below 2^24. 5.0e6 seconds would give 5000000000 and are held at the largest value. The limit
    // has to be applied before the conversion, since converting an out-of-range float to an
    // integer is undefined in C++.
    for (const Case& c : {Case{0.9f, 0}, Case{12.7f, 12000}, Case{0.0f, 0}, Case{1.0f, 1000},
                          Case{59.999f, 59000}, Case{-3.5f, 0}, Case{NAN, 0}, Case{INFINITY, 0},
                          Case{4294967.0f, 4294967000u}, Case{5.0e6f, Largest}}) {
        // Only the recorded events are cleared. This event has no once-flag, so it is sent for
        // each row without another Initialize.
        manager.events.clear();
        analytics.TrackPhotosphereDuration(c.seconds, true);
        ASSERT_EQ(manager.events.size(), 1u) << c.seconds;
        EXPECT_EQ(manager.events[0].data,
                  (AnalyticsEventData{{"time", c.milliseconds}, {"skipped", true}}))
            << c.seconds;
    }
}

// The valid duration goes first because the capture keeps what it has collected: once the warning
// for -1.0 is in it, a check for silence could no longer pass. Losing a fraction, as with 12.7, is
// normal and earns no warning.
TEST_F(ArAnalyticsManagerTest, DurationsThatAreNoDurationsAreReportedWithAWarning) {
    engine::ScopedLogCapture capture;
    analytics.TrackPhotosphereDuration(12.7f, false);
    EXPECT_FALSE(capture.Contains("[ArAnalyticsManager]"));
    analytics.TrackPhotosphereDuration(-1.0f, false);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning,
                                 "[ArAnalyticsManager] TrackPhotosphereDuration"));
}

// Only 0 counts as public. Values such as 5 and -1 are reported as private as well, so an
// unexpected number does not make a trelk appear public.
TEST_F(ArAnalyticsManagerTest, DiscoveredTrelkReportsItsVisibility) {
    struct Case {
        int32_t visibleType;
        const char* type;
    };
    for (const Case& c :
         {Case{0, "public"}, Case{1, "private"}, Case{5, "private"}, Case{-1, "private"}}) {
        // Keeps each comparison to the one event of this row; the event may repeat, so no
        // Initialize is needed in between.
        manager.events.clear();
        TrelkData record;
        record.Id = "trelk-42";
        record.VisibleType = c.visibleType;
        analytics.DiscoveredTrelkSuccess(&record);
        EXPECT_EQ(manager.events,
                  (Events{Event("discover_trelk_resolve_succeeded",
                                AnalyticsEventData{{"trelk_id", "trelk-42"}, {"type", c.type}})}))
            << c.visibleType;
    }
}

// A null record is an accepted input: the call returns without an event, rather than sending one
// with no trelk_id, and leaves a log entry.
TEST_F(ArAnalyticsManagerTest, AMissingRecordSendsNothing) {
    engine::ScopedLogCapture capture;
    analytics.DiscoveredTrelkSuccess(nullptr);
    EXPECT_TRUE(manager.events.empty());
    EXPECT_TRUE(capture.Contains("[ArAnalyticsManager] DiscoveredTrelkSuccess: no record"));
}

// Both events still go out with their key present, so a sticker without texts is counted like any
// other.
TEST_F(ArAnalyticsManagerTest, NullTextsOfAStickerAreSentEmpty) {
    SpriteSticker sticker;  // theme, category and texture name all null
    analytics.UserPlacedSticker(sticker);
    EXPECT_EQ(
        manager.events,
        (Events{Event("create_trelk_sticker_placed", AnalyticsEventData{{"name", ""}}),
                Event("create_trelk_sticker_category", AnalyticsEventData{{"category", ""}})}));
}

}  // namespace
}  // namespace trelk::testing

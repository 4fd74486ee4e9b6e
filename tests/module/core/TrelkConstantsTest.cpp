/*
 * Pins the numeric values and the texts of the shared enums, together with a few analytics names.
 * For view graph events and popups, a table in enum order is walked by index and each entry is
 * checked in both directions, from value to text and back. Other tests cover texts that must not
 * parse, the numbers behind smaller enums and a value outside its enum. Inserting, reordering or
 * renaming a member therefore shows up as a failure here.
 */
#include "module/core/TrelkConstants.h"

#include <gtest/gtest.h>

#include <string>

namespace trelk {
namespace {

// The view graph and the popup database look members up by these texts, and the values are
// stored in scene data, so both the order and the spelling are part of the contract.
TEST(TrelkConstants, ViewGraphEventNamesFollowTheirValues) {
    // The position in this table is the enum's value: "AppInitComplete" is 0 and
    // "ShowScanningView" is 2. A name inserted in the middle would shift the value of those after
    // it.
    const char* expected[] = {
        "AppInitComplete",     "ShowVideoPlayer",           "ShowScanningView",
        "SprayDiscovered",     "OnPhotoCaptured",           "ShowTextToolView",
        "HideTextToolView",    "ShowModeSelectionView",     "ShowFirstTimeScanningView",
        "ShowCreationTools",   "ShowStickerMenu",           "HideStickerMenu",
        "PhotosphereComplete", "CloudAnchorHostingSuccess", "EnablePhotoCapture",
        "RestartHosting"};
    // ASSERT ends the test if the sizes differ, since the loop runs to the enum's count and would
    // otherwise read past the end of a shorter table.
    ASSERT_EQ(std::size(expected), static_cast<size_t>(TrelkConstants::ViewGraphEventCount));
    for (int i = 0; i < TrelkConstants::ViewGraphEventCount; ++i) {
        const auto event = static_cast<ViewGraphEvent>(i);
        EXPECT_EQ(ToString(event), expected[i]) << i;
        EXPECT_EQ(ParseViewGraphEvent(expected[i]), event) << expected[i];
    }
}

TEST(TrelkConstants, PopupNamesFollowTheirValues) {
    // Some names end in "Popup" and others do not, such as "SprayAddedToCollection" at index 3.
    // The texts are matched as they stand, so the endings cannot be made uniform without breaking
    // lookups.
    const char* expected[] = {
        "LoginErrorPopup",        "InvalidTextInputPopup",      "DiscoveredSprayPopup",
        "SprayAddedToCollection", "SprayRemovedFromCollection", "ImagesPermissionDenied",
        "HostFailurePopup",       "DiscoveryFailurePopup",      "ErrorDownloadingSprayDataPopup",
        "ErrorCollectingTrelk",   "ErrorSavingScreenshot",      "ErrorSharingScreenshot",
        "ScreenshotSharedPopup",  "VideoPlaybackErrorPopup",    "ExitCreationPopup",
        "VideoSavedResultPopup",  "PublishFailurePopup"};
    ASSERT_EQ(std::size(expected), static_cast<size_t>(TrelkConstants::PopupNameCount));
    for (int i = 0; i < TrelkConstants::PopupNameCount; ++i) {
        const auto popup = static_cast<PopupName>(i);
        EXPECT_EQ(ToString(popup), expected[i]) << i;
        EXPECT_EQ(ParsePopupName(expected[i]), popup) << expected[i];
    }
}

// A parser must not be lenient: wrong case, a trailing space, an empty text and a shortened name
// each give no value. "ExitCreation" is the start of the real "ExitCreationPopup", so matching a
// prefix is not enough.
TEST(TrelkConstants, ParsingIsExact) {
    EXPECT_FALSE(ParseViewGraphEvent("showscanningview").has_value());
    EXPECT_FALSE(ParseViewGraphEvent("ShowScanningView ").has_value());
    EXPECT_FALSE(ParseViewGraphEvent("").has_value());
    EXPECT_FALSE(ParsePopupName("ExitCreation").has_value());
}

TEST(TrelkConstants, EnumValuesAndNames) {
    // The numbers are written out one by one because ToString alone would not notice two members
    // changing places.
    EXPECT_EQ(static_cast<int>(ExitReason::None), 0);
    EXPECT_EQ(static_cast<int>(ExitReason::UserExit), 1);
    EXPECT_EQ(static_cast<int>(ExitReason::Publish), 2);
    EXPECT_EQ(static_cast<int>(ExitReason::Initializing), 3);
    EXPECT_EQ(ToString(ExitReason::Initializing), "Initializing");
    EXPECT_EQ(ToString(ExitReason::UserExit), "UserExit");
    EXPECT_EQ(static_cast<int>(AppMode::Discovery), 1);
    EXPECT_EQ(ToString(AppMode::Discovery), "Discovery");
    EXPECT_EQ(ToString(VideoRecorderType::Photosphere), "Photosphere");
    // An out-of-range value (from corrupted scene data) still prints something.
    EXPECT_EQ(ToString(static_cast<ExitReason>(42)), "Unknown");
}

// The name has a space before "area" where its other words are joined by underscores. Analytics
// names are matched as text, so tidying it would start a different event.
TEST(TrelkConstants, AnalyticsNameKeepsItsSpace) {
    EXPECT_EQ(TrelkConstants::Analytics::CreateTrelkOutsideCreatable,
              "create_trelk_outside_creatable area");
    EXPECT_EQ(TrelkConstants::Analytics::CreationPhotoshootTaken,
              "create_trelk_photo_taken_in_edit");
}

}  // namespace
}  // namespace trelk

/*
 * Checks that the event data works as an ordered map, where setting a known key again changes its
 * value but not its place.
 */
#include "module/core/AnalyticsEventData.h"

#include <gtest/gtest.h>

namespace trelk {
namespace {

TEST(AnalyticsEventData, KeepsFirstInsertionOrderAndReplacesInPlace) {
    AnalyticsEventData data{{"trelk_id", std::string("abc")}, {"time", 1.5f}};
    data.Set("segmentation", true);
    data.Set("trelk_id", std::string("xyz"));

    ASSERT_EQ(data.Size(), 3u);
    EXPECT_EQ(data.Entries()[0].first, "trelk_id");
    EXPECT_EQ(std::get<std::string>(data.Entries()[0].second), "xyz");
    EXPECT_EQ(data.Entries()[1].first, "time");
    EXPECT_EQ(data.Entries()[2].first, "segmentation");
    // Find gives a pointer, null for an absent key, so it is checked before use.
    ASSERT_NE(data.Find("time"), nullptr);
    EXPECT_EQ(std::get<float>(*data.Find("time")), 1.5f);
    EXPECT_EQ(data.Find("missing"), nullptr);
}

}  // namespace
}  // namespace trelk

// The session's holders: the active trelk id, details and record, and the user profile slot.

#include "module/networking/TrelkDataManager.h"
#include "module/networking/UserDataManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace trelk {
namespace {

TEST(TrelkDataManagerTest, NothingIsActiveBeforeGenerateNewTrelkOrADownload) {
    TrelkDataManager manager;
    EXPECT_FALSE(manager.ActiveTrelkId().has_value());
    EXPECT_EQ(manager.ActiveTrelkDetails(), nullptr);
    EXPECT_EQ(manager.ActiveTrelk(), nullptr);
}

TEST(TrelkDataManagerTest, GenerateNewTrelkMakesNewDetailsHoldingADefaultRecord) {
    TrelkDataManager manager;
    manager.GenerateNewTrelk();
    ASSERT_NE(manager.ActiveTrelkDetails(), nullptr);
    ASSERT_NE(manager.ActiveTrelk(), nullptr);
    EXPECT_EQ(*manager.ActiveTrelk(), TrelkData{});
    EXPECT_EQ(manager.ActiveTrelk(), &*manager.ActiveTrelkDetails()->TrelkData);
    EXPECT_FALSE(manager.ActiveTrelkDetails()->IsCollected);
    EXPECT_EQ(manager.ActiveTrelkDetails()->CollectionCount, 0);

    // A flow still working on the old record keeps it; the next creation starts afresh.
    manager.ActiveTrelk()->Title = "first";
    const std::shared_ptr<TrelkDetailData> kept = manager.ActiveTrelkDetails();
    manager.GenerateNewTrelk();
    EXPECT_EQ(kept->TrelkData->Title, "first");
    EXPECT_NE(manager.ActiveTrelkDetails(), kept);
    EXPECT_EQ(manager.ActiveTrelk()->Title, std::nullopt);
}

TEST(TrelkDataManagerTest, TheActiveRecordIsTheOneInsideTheDetails) {
    TrelkDataManager manager;
    auto downloaded = std::make_shared<TrelkDetailData>();
    manager.SetActiveTrelkDetails(downloaded);
    EXPECT_EQ(manager.ActiveTrelk(), nullptr);  // an envelope without "spray"

    downloaded->TrelkData.emplace().Id = "abc";
    ASSERT_NE(manager.ActiveTrelk(), nullptr);
    EXPECT_EQ(manager.ActiveTrelk()->Id, "abc");

    manager.SetActiveTrelkDetails(nullptr);
    EXPECT_EQ(manager.ActiveTrelk(), nullptr);
}

TEST(TrelkDataManagerTest, ItHoldsTheActiveTrelkIdForTheCore) {
    TrelkDataManager manager;
    IActiveTrelkIdHolder& holder = manager;
    holder.SetActiveTrelkId("xyz");
    EXPECT_EQ(manager.ActiveTrelkId(), "xyz");
    holder.SetActiveTrelkId("");
    EXPECT_EQ(manager.ActiveTrelkId(), "");  // a set id, though empty
    holder.SetActiveTrelkId(std::nullopt);
    EXPECT_FALSE(manager.ActiveTrelkId().has_value());
}

TEST(UserDataManagerTest, TheProfileSlotIsEmptyUntilSet) {
    UserDataManager manager;
    EXPECT_FALSE(manager.CurrentSprayUserProfile().has_value());
    SprayUserProfile profile;
    profile.Name = "maker";
    profile.SprayCount = 4;
    manager.SetCurrentSprayUserProfile(profile);
    EXPECT_EQ(manager.CurrentSprayUserProfile(), profile);
    manager.SetCurrentSprayUserProfile(std::nullopt);
    EXPECT_FALSE(manager.CurrentSprayUserProfile().has_value());
}

}  // namespace
}  // namespace trelk

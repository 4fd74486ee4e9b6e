// The sticker menu in the running creation scene on the simulated phone, with the pack's two
// themes: the list built from an icon atlas, the addresses of its stickers, theme tabs, closing
// and reopening, and a tap that places a sticker.

#include "engine/assets/AssetCache.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/View.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/creation/CreationSceneObjects.h"
#include "module/creation/StickerCellHeaderView.h"
#include "module/creation/StickerRowView.h"
#include "module/creation/StickerMenu.h"
#include "module/creation/StickerThemeButton.h"
#include "module/records/StickerRecords.h"
#include "tests/module/creation/CreationSceneTestSupport.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

namespace Objects = CreationObjects;

// Checks the rule that turns an icon name into a sticker address, then drives the running menu
// through its own fixture. Each fixture test starts with the tools view shown; Open presses the
// tool bar button and waits out the theme load. After that the listed cells show which theme is
// up, the asset cache shows which atlases are held, and the load count shows how many loads have
// begun. Loading runs across frames, so the list and its cell views are read only once it is over.
TEST(StickerAddress, IconNamesBecomeStickerNamesInTheFullSizeAtlas) {
    // The atlas name gains "_Stickers" and the sticker's name goes in square brackets. Every
    // lower-case "icon" in the name becomes "sticker", so "icon_star_icon" changes in two places,
    // and a "(Clone)" suffix is dropped, so "dog_icon(Clone)" gives "dog_sticker".
    const std::pair<const char*, const char*> cases[] = {
        {"cat_icon", "Atlas_Fun_Animals_Stickers[cat_sticker]"},
        {"icon_star_icon", "Atlas_Fun_Animals_Stickers[sticker_star_sticker]"},
        {"dog_icon(Clone)", "Atlas_Fun_Animals_Stickers[dog_sticker]"},
        {"Icon_cat", "Atlas_Fun_Animals_Stickers[Icon_cat]"},  // ordinal, case-sensitive
    };
    for (const auto& [icon, address] : cases) {
        EXPECT_EQ(StickerAddressFor("Atlas_Fun_Animals", icon), address) << icon;
    }
}

class StickerMenuTest : public CreationSceneTest {
protected:
    // Open presses a button inside the tools view, so that view has to be up before a test body
    // starts. If the wait fails, gtest does not run the body.
    void SetUp() override {
        StartCreating();
        ASSERT_TRUE(Run([&] { return Shown(Objects::ToolsView); }));
    }
    // Looked up afresh on every call and dereferenced unchecked, so the menu's object must exist;
    // it may be hidden, as the reopening test reads it after the hide.
    StickerMenu& Menu() {
        return *Find(std::string(Objects::StickerMenuView) + "/StickerMenu").GetComponent<StickerMenu>();
    }
    engine::Button& Tab(const std::string& theme) {
        return *Find(std::string(Objects::StickerMenuView) + "/StickerMenu/Tabs/Tab" + theme)
                    .GetComponent<engine::Button>();
    }
    // Opens the menu from the tool bar and waits for its theme to be listed.
    void Open() {
        // The press only starts things. The wait needs both conditions, since a shown menu can
        // still be loading and a menu that is not loading may not have opened yet.
        Find(std::string(Objects::ToolsView) + "/" + Objects::ToolBar + "/" + Objects::StickerMenuButton)
            .GetComponent<engine::Button>()
            ->Press();
        ASSERT_TRUE(Run([&] { return Shown(Objects::StickerMenuView) && !Menu().IsLoadingContent(); }));
    }
    // Rows as their sticker counts, headers as 0.
    [[nodiscard]] std::vector<size_t> Shape() {
        // A cell that is no StickerRowData casts to null and counts as 0, so a header followed by
        // rows of 4, 4 and 1 reads {0, 4, 4, 1}.
        std::vector<size_t> shape;
        for (const auto& cell : Menu().Data()) {
            const auto* row = dynamic_cast<const StickerRowData*>(cell.get());
            shape.push_back(row != nullptr ? row->Stickers.size() : 0);
        }
        return shape;
    }
    [[nodiscard]] engine::AssetCache& Cache() {
        return runtime->Module().AppContext().Resolve<engine::AssetCache>();
    }
};

TEST_F(StickerMenuTest, TheDefaultThemeListsAHeaderAndRowsOfFourPerCategory) {
    Open();
    ASSERT_NE(Menu().ActiveStickerThemeButton(), nullptr);
    // Animals has 9 icons (4, 4, 1), Food 8 (4, 4).
    EXPECT_EQ(Shape(), (std::vector<size_t>{0, 4, 4, 1, 0, 4, 4}));
    const auto* header = dynamic_cast<const HeaderCellData*>(Menu().Data()[0].get());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Header, "Animals");
    const auto* first = dynamic_cast<const StickerRowData*>(Menu().Data()[1].get());
    EXPECT_EQ(first->Stickers[0]->StickerAddress, "Atlas_Fun_Animals_Stickers[cat_sticker]");
    EXPECT_TRUE(Cache().IsLoaded("Atlas_Fun_Animals_Icons"));

    // The third row's view shows one cell and hides the other three.
    auto& list = *Find(std::string(Objects::StickerMenuView) + "/StickerMenu/ContentPanel/StickerList")
                      .GetComponent<engine::RecyclingListView>();
    // Data index 3 is the row after the header and two full rows. The jump comes first because
    // GetActiveCellView is asked for a cell that must be in view.
    list.JumpToDataIndex(3);
    auto* third = dynamic_cast<StickerRowView*>(list.GetActiveCellView(3));
    ASSERT_NE(third, nullptr);
    // A row view keeps four cells whatever its row holds; spare ones are switched off, not
    // removed. With 9 icons, 9 - 4 - 4 leaves one for this row.
    ASSERT_EQ(third->CellViews().size(), 4u);
    std::vector<bool> shown;
    for (const auto& cell : third->CellViews()) {
        shown.push_back(cell->GetGameObject().ActiveSelf());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(third->CellViews()[0]->Data()->StickerAddress,
              "Atlas_Fun_Animals_Stickers[monkey_sticker]");
}

TEST_F(StickerMenuTest, ATabTappedTwiceLoadsItsThemeOnceAndOnlyTheShownIconsStayLoaded) {
    Open();
    // Opening has already loaded the default theme, so the later check compares with this count,
    // not with zero.
    const int loads = Menu().ThemeLoadCount();
    // No frame runs between the two presses, so the first load cannot have finished. The count
    // rises at the press itself, which is why it can be checked before the wait.
    Tab("Nature").Press();
    Tab("Nature").Press();
    EXPECT_EQ(Menu().ThemeLoadCount(), loads + 1) << "the second tap comes while it loads";
    ASSERT_TRUE(Run([&] { return !Menu().IsLoadingContent(); }));
    // Two categories of eight icons each, so no row is left short.
    EXPECT_EQ(Shape(), (std::vector<size_t>{0, 4, 4, 0, 4, 4}));
    EXPECT_FALSE(Cache().IsLoaded("Atlas_Fun_Animals_Icons")) << "the old theme's icons went";
    EXPECT_TRUE(Cache().IsLoaded("Atlas_Nature_Plants_Icons"));
    // Full-size sheets of every theme stay loaded while their tabs exist.
    EXPECT_TRUE(Cache().IsLoaded("Atlas_Fun_Animals_Stickers"));
    EXPECT_TRUE(Cache().IsLoaded("Atlas_Nature_Backgrounds_Stickers"));
}

TEST_F(StickerMenuTest, ReopeningTheMenuShowsTheDefaultThemeWithAFreshLoad) {
    Open();
    Tab("Nature").Press();
    ASSERT_TRUE(Run([&] { return !Menu().IsLoadingContent(); }));
    // Closes the menu by its flow graph event instead of a tap. The hide takes frames, and the
    // active tab is cleared along with it, so both are awaited before the cache is checked.
    engine::FlowGraphController::Broadcast("HideStickerMenu");
    ASSERT_TRUE(Run([&] { return !engine::View::Find(Objects::StickerMenuView)->IsVisible() &&
                                 Menu().ActiveStickerThemeButton() == nullptr; }));
    EXPECT_FALSE(Cache().IsLoaded("Atlas_Nature_Plants_Icons")) << "given back at the hide";
    // Taken after the hide, so that the one extra load below can only come from reopening.
    const int loads = Menu().ThemeLoadCount();
    Open();
    EXPECT_EQ(Menu().ThemeLoadCount(), loads + 1);
    // Compares the components themselves: the Fun tab is active again although Nature was the last
    // one chosen.
    EXPECT_EQ(Menu().ActiveStickerThemeButton(),
              Find(std::string(Objects::StickerMenuView) + "/StickerMenu/Tabs/TabFun")
                  .GetComponent<StickerThemeButton>()
                  .Get());
    EXPECT_EQ(Shape(), (std::vector<size_t>{0, 4, 4, 1, 0, 4, 4}));
}

TEST_F(StickerMenuTest, TappingAStickerClosesTheMenuAndPlacesIt) {
    Open();
    auto& list = *Find(std::string(Objects::StickerMenuView) + "/StickerMenu/ContentPanel/StickerList")
                      .GetComponent<engine::RecyclingListView>();
    // Cell 1 is the first row of stickers, as the header takes index 0.
    auto* row = dynamic_cast<StickerRowView*>(list.GetActiveCellView(1));
    ASSERT_NE(row, nullptr);
    row->CellViews()[1]->BaseButton()->Press();  // dog
    // Read straight after the press with no frame in between: the press itself sends the hide
    // event and places the sticker.
    EXPECT_EQ(GraphEventsNamed("HideStickerMenu"), 1);
    const auto& stickers = Tools().ActiveTrelkContentSystem()->Stickers();
    ASSERT_EQ(stickers.size(), 1u);
    // The record keeps the bare sticker name, without the atlas part that StickerAddress carries.
    EXPECT_EQ(stickers[0]->SpriteStickerContent()->StickerTextureName, std::optional<std::string>("dog_sticker"));
    ASSERT_TRUE(Run([&] { return Shown(Objects::ToolsView); })) << "back to the tools";
}

}  // namespace
}  // namespace trelk::testing

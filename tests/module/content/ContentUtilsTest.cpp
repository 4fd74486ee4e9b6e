// The sticker address both ways and the shared helpers of the content objects.

#include "engine/physics/BoxCollider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/CanvasGroup.h"
#include "module/content/ContentUtils.h"
#include "module/content/StickerAddress.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

// Every row is checked in both directions, so a change to the address form must keep building and
// parsing in step.
TEST(StickerAddressTest, BuildingAndParsingGiveBackTheNames) {
    struct Case {
        StickerNames names;
        const char* address;
    };
    // The theme may contain an underscore: in New_Year_Party the last one divides, giving New_Year
    // and Party. A category with an underscore would therefore not come back unchanged. Inside the
    // brackets underscores have no meaning, and an empty texture name leaves empty brackets.
    const Case cases[] = {
        {{"Summer", "Beach", "Ball"}, "Atlas_Summer_Beach_Stickers[Ball]"},
        {{"Fun", "Animals", "cat_sticker"}, "Atlas_Fun_Animals_Stickers[cat_sticker]"},
        {{"New_Year", "Party", "hat"}, "Atlas_New_Year_Party_Stickers[hat]"},
        {{"Nature", "Backgrounds", ""}, "Atlas_Nature_Backgrounds_Stickers[]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildStickerAddress(c.names.Theme, c.names.Category, c.names.TextureName),
                  c.address);
        EXPECT_EQ(ParseStickerAddress(c.address), c.names) << c.address;
    }
}

TEST(StickerAddressTest, TextOfAnotherFormParsesWithoutFailing) {
    struct Case {
        const char* address;
        StickerNames names;
    };
    // Without brackets the whole text also serves as the texture name, and without an underscore
    // the theme stays empty, so "Ball" is both category and texture. With two bracket pairs only
    // the last one is the name: "Sheet[a][b]" gives "Sheet[a]" and "b".
    const Case cases[] = {
        {"", {"", "", ""}},
        {"Ball", {"", "Ball", "Ball"}},
        {"Atlas_Summer_Beach_Stickers", {"Summer", "Beach", "Atlas_Summer_Beach_Stickers"}},
        {"[Ball]", {"", "", "Ball"}},
        {"Sheet[a][b]", {"", "Sheet[a]", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseStickerAddress(c.address), c.names) << c.address;
    }
}

TEST(ContentUtilsTest, ChunkByCutsConsecutiveRunsWithAShorterLastOne) {
    const std::vector<int> seven = {0, 1, 2, 3, 4, 5, 6};
    // Seven elements in runs of three give sizes 3, 3 and 1; a run size of seven or more gives a
    // single run.
    EXPECT_EQ(ChunkBy(seven, 3), (std::vector<std::vector<int>>{{0, 1, 2}, {3, 4, 5}, {6}}));
    EXPECT_EQ(ChunkBy(seven, 7), (std::vector<std::vector<int>>{seven}));
    EXPECT_EQ(ChunkBy(seven, 10), (std::vector<std::vector<int>>{seven}));
    EXPECT_EQ(ChunkBy(seven, 1).size(), 7u);
    EXPECT_TRUE(ChunkBy(std::vector<int>{}, 2).empty());
    // A run size of zero could never use up the list, so it is refused with an exception.
    EXPECT_THROW((void)ChunkBy(seven, 0), std::invalid_argument);
}

// Without a rect the sprite takes the full 40 x 20 texture and a centred pivot; a null texture
// gives a null sprite, not a failure.
TEST(ContentUtilsTest, SpritesCoverTheWholeTextureOrTheGivenRect) {
    auto texture = std::make_shared<engine::Texture2D>(40, 20);
    auto whole = ToSprite(texture);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetRect(), engine::Rect(0, 0, 40, 20));
    EXPECT_TRUE(engine::ApproxEqual(whole->NormalizedPivot(), {0.5f, 0.5f}));
    auto part = ToSprite(texture, engine::Rect(10, 0, 10, 10), {0, 1});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetRect(), engine::Rect(10, 0, 10, 10));
    EXPECT_TRUE(engine::ApproxEqual(part->NormalizedPivot(), {0, 1}));
    EXPECT_EQ(ToSprite(nullptr), nullptr);

    auto wrapped = ToTexture2D(*texture);
    EXPECT_EQ(wrapped->Width(), 40);
    EXPECT_EQ(wrapped->Height(), 20);
    EXPECT_EQ(wrapped->Format(), engine::TextureFormat::RGB24);
    EXPECT_FALSE(wrapped->MipChain());
    EXPECT_FALSE(wrapped->Linear());
    // The same native pointer on both sides shows that the wrapper shares the texture and does not
    // copy its pixels.
    EXPECT_EQ(wrapped->GetNativeTexturePtr(), texture->GetNativeTexturePtr());
}

TEST(ContentUtilsTest, GetOrAddComponentReusesTheExistingOne) {
    engine::testing::Runtime runtime;
    auto object = engine::GameObject::Create("Box");
    auto first = GetOrAddComponent<engine::BoxCollider>(*object);
    // The second call starts from the transform, not the object, and must still find the collider
    // the first call added.
    auto second = GetOrAddComponent<engine::BoxCollider>(object->GetTransform());
    EXPECT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(object->GetComponents<engine::BoxCollider>().size(), 1u);
}

TEST(ContentUtilsTest, OpacitySwitchesActivityInteractionAndRaycasts) {
    struct Case {
        float alpha;
        bool disableOnAlphaZero;
        bool interactableIfZero;
        bool active;
        bool interactable;
        bool blocks;
    };
    // 0.995 already counts as opaque, while 0.5 is visible but neither interactable nor blocking.
    // At zero, disableOnAlphaZero decides the activity on its own; interactableIfZero = true gives
    // false for both other flags, and false gives true. An alpha of -1 behaves like zero.
    const Case cases[] = {
        {1.0f, true, true, true, true, true},    {0.995f, true, true, true, true, true},
        {0.5f, true, true, true, false, false},  {0.0f, true, true, false, false, false},
        {0.0f, false, true, true, false, false}, {0.0f, false, false, true, true, true},
        {-1.0f, true, false, false, true, true},
    };
    engine::testing::Runtime runtime;
    for (const Case& c : cases) {
        auto object = engine::GameObject::Create("Panel");
        auto group = object->AddComponent<engine::CanvasGroup>();
        // The object starts inactive when alpha is above zero and active otherwise, so the rows
        // that expect a change of activity cannot pass unless Opacity makes it.
        object->SetActive(c.alpha > 0.0f ? false : true);
        Opacity(*group, c.alpha, c.disableOnAlphaZero, c.interactableIfZero);
        EXPECT_EQ(object->ActiveSelf(), c.active) << c.alpha;
        EXPECT_EQ(group->Interactable(), c.interactable) << c.alpha;
        EXPECT_EQ(group->BlocksRaycasts(), c.blocks) << c.alpha;
        engine::Object::DestroyImmediate(object);
    }
}

}  // namespace
}  // namespace trelk::testing

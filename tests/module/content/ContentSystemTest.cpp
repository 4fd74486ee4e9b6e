// The content system's containers and lists, and the content objects' colliders, assets and
// scales, with the pack's templates on a real catalogue.

#include "ContentTestSupport.h"

#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"

namespace trelk::testing {
namespace {

// The containers come from adding the component alone: nothing else is called before the children
// are counted.
TEST_F(ContentTest, ContainersAreNamedChildrenWithIdentityWorldRotationEvenUnderATurnedRoot) {
    Build();
    auto root = engine::GameObject::Create("Root");
    root->GetTransform().SetPositionAndRotation({1, 2, 3}, Quaternion::Euler(10, 40, 70));
    root->GetTransform().SetLocalScale({2, 2, 2});
    auto system = root->AddComponent<TrelkContentSystem>();
    // The order matters: it is the containers' child order under the root, and the checks by index
    // 0 and 3 below rest on it.
    const char* names[] = {"SpriteStickers", "TextStickers", "UserImportedImageStickers",
                           "TemplateStickers"};
    // An assert, since the loop would otherwise ask for children that are not there.
    ASSERT_EQ(root->GetTransform().ChildCount(), 4);
    for (int i = 0; i < 4; ++i) {
        engine::Transform* child = root->GetTransform().GetChild(i);
        EXPECT_EQ(child->GetGameObject().Name(), names[i]);
        // Rotation is compared in world space, position and scale in local space. Under a root
        // turned by (10, 40, 70), a container therefore needs a local rotation that cancels the
        // root's, yet it still takes over the root's place (1, 2, 3) and its scale of 2.
        EXPECT_TRUE(engine::SameRotation(child->Rotation(), Quaternion::Identity()));
        ExpectNear(child->LocalPosition(), Vector3::Zero());
        ExpectNear(child->LocalScale(), Vector3::One());
    }
    EXPECT_EQ(system->StickersContainer(), root->GetTransform().GetChild(0));
    EXPECT_EQ(system->TemplateStickersContainer(), root->GetTransform().GetChild(3));
}

// The listing goes by kind first (sprites, texts, photos, templates) and by order of adding within
// a kind. The objects are added mixed, text first, so that a plain list in order of adding would
// fail here.
TEST_F(ContentTest, AllObjectsListsTheKindsInOrderAndRemovalTakesEffectAtOnce) {
    Build();
    auto system = NewSystem();
    const HitData hit = HitData::Identity();
    auto text = generator->AddText(*system, "hello", hit);
    auto sticker1 = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]", hit);
    auto photo = generator->AddImportedImage(*system, Picture(8, 8), hit);
    auto sticker2 = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Shell]", hit);
    auto box = engine::GameObject::Create("Box")->AddComponent<TrelkTemplateStickerObject>();
    // Template objects are handed to the system directly instead of through the generator; true
    // asks it to keep the object's world pose.
    system->AddTemplateSticker(box.Get(), true);

    const std::vector<engine::Handle<TrelkObject>> expected = {sticker1, sticker2, text, photo,
                                                               box};
    EXPECT_EQ(system->AllObjects(), expected);
    EXPECT_EQ(system->AllObjectsCount(), 5);

    // Removal only takes the object off its list. It neither destroys the object nor moves it out
    // of its container, so whoever removes one still has to destroy it.
    system->RemoveTrelkObject(sticker1.Get());
    EXPECT_EQ(system->AllObjectsCount(), 4);
    EXPECT_EQ(system->AllObjects().front(), engine::Handle<TrelkObject>(sticker2));
    EXPECT_TRUE(sticker1);  // the scene object stays until someone destroys it
    EXPECT_EQ(sticker1->GetTransform().Parent(), system->StickersContainer());

    // Null, an object of no listed class and one not in its list change nothing.
    system->RemoveTrelkObject(nullptr);
    // A second removal of the same sticker finds it no longer listed, so the count stays at 4
    // instead of falling to 3.
    system->RemoveTrelkObject(sticker1.Get());
    auto stray = engine::GameObject::Create("Stray")->AddComponent<TrelkTemplateStickerObject>();
    system->RemoveTrelkObject(stray.Get());
    EXPECT_EQ(system->AllObjectsCount(), 4);
}

// The flag of AddTemplateSticker decides what survives the change of parent: true keeps the world
// pose, false keeps the local values, so the object moves along with its new parent.
TEST_F(ContentTest, ReparentingKeepsWorldPoseOrLocalValuesAsAsked) {
    Build();
    auto system = NewSystem();
    system->GetTransform().SetPositionAndRotation({5, 0, 0}, Quaternion::Euler(0, 90, 0));
    auto kept = engine::GameObject::Create("Kept")->AddComponent<TrelkTemplateStickerObject>();
    kept->GetTransform().SetPosition({1, 2, 3});
    // The system stands at (5, 0, 0) turned by 90 degrees, so keeping the world position means
    // that the local one has to be worked out anew.
    system->AddTemplateSticker(kept.Get(), true);
    ExpectNear(kept->GetTransform().Position(), {1, 2, 3});

    auto local = engine::GameObject::Create("Local")->AddComponent<TrelkTemplateStickerObject>();
    local->GetTransform().SetLocalPosition({1, 0, 0});
    system->AddTemplateSticker(local.Get(), false);
    ExpectNear(local->GetTransform().LocalPosition(), {1, 0, 0});
    // The quarter turn about Y takes the local (1, 0, 0) to (0, 0, -1); adding the system's (5, 0,
    // 0) gives (5, 0, -1). The wider tolerance leaves room for rounding in the rotation.
    ExpectNear(local->GetTransform().Position(), {5, 0, -1}, 1e-3f);
}

TEST_F(ContentTest, ColliderDepthFollowsTheLayerForSpritesAndTexts) {
    struct Case {
        int layer;
        float spriteDepth;
        float textDepth;
    };
    // The depths fit 0.1 per layer for sprites, counted from one, and half as much again for
    // texts: layer 2 gives 3 * 0.1 = 0.3 and 3 * 0.15 = 0.45. A layer below zero counts as zero,
    // so a collider never gets thinner than at layer 0.
    const Case cases[] = {{-1, 0.1f, 0.15f}, {0, 0.1f, 0.15f}, {2, 0.3f, 0.45f}, {3, 0.4f, 0.6f}};
    Build();
    auto system = NewSystem();
    auto sticker = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                               HitData::Identity());
    auto text = generator->AddText(*system, "layers", HitData::Identity());
    // The sprite's collider is not there until its sprite has loaded, so frames have to run before
    // its size can be read.
    ASSERT_TRUE(RunUntil([&] { return sticker->OurCollider() != nullptr; }));
    ASSERT_NE(text->OurCollider(), nullptr);
    for (const Case& c : cases) {
        // The sprite's record gets its layer by hand here, while the text's record is left to
        // UpdateSortingOrder, which is why only the text's is checked at the end of the loop.
        sticker->Content()->OrderInLayer = c.layer;
        sticker->UpdateSortingOrder(c.layer);
        text->UpdateSortingOrder(c.layer);
        EXPECT_NEAR(sticker->OurCollider()->Size().z, c.spriteDepth, 1e-5f) << c.layer;
        EXPECT_NEAR(text->OurCollider()->Size().z, c.textDepth, 1e-5f) << c.layer;
        EXPECT_EQ(sticker->StickerRenderer()->SortingOrder(), c.layer);
        EXPECT_EQ(text->TextComponent()->SortingOrder(), c.layer);
        EXPECT_EQ(text->Content()->OrderInLayer, c.layer);
    }
}

// The record is filled from the address at once, before anything loads: the parts between the
// underscores give theme and category, the part in brackets the sprite's name. Sprite, collider
// and scale follow some frames later.
TEST_F(ContentTest, ANewSpriteStickerShowsItsSpriteWithAColliderAndScalesToItsCameraDistance) {
    Build(AppMode::Creation, {0, 0, -10});
    auto system = NewSystem();
    auto sticker = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                               HitData{{0, 0, 2}, {}, {0, 0, -1}});
    EXPECT_EQ(sticker->StickerAddress(), "Atlas_Summer_Beach_Stickers[Ball]");
    EXPECT_EQ(sticker->SpriteStickerContent()->StickerTheme, "Summer");
    EXPECT_EQ(sticker->SpriteStickerContent()->StickerCategory, "Beach");
    EXPECT_EQ(sticker->SpriteStickerContent()->StickerTextureName, "Ball");
    ExpectNear(sticker->GetTransform().LocalScale(), Vector3::One());
    // The scale starts at one and changes only with loading, so a value above 2 marks the sticker
    // as set up.
    ASSERT_TRUE(RunUntil([&] { return sticker->GetTransform().LocalScale().x > 2.0f; }));
    ASSERT_TRUE(sticker->StickerRenderer()->GetSprite());
    EXPECT_EQ(sticker->StickerRenderer()->GetSprite()->Name(), "Ball");
    ASSERT_NE(sticker->OurCollider(), nullptr);
    // The collider's size is in the object's own units: it stays 0.64 wide although the object is
    // scaled by 12. The depth is that of layer 0.
    ExpectNear(sticker->OurCollider()->Size(), {0.64f, 0.64f, 0.1f});
    // 12 units away, unclamped.
    ExpectNear(sticker->GetTransform().LocalScale(), {12, 12, 12}, 1e-3f);
}

// The camera is 10 units away, a distance at which a new sticker or photo would be scaled up in
// Creation mode; here both have to stay at one.
TEST_F(ContentTest, InDiscoveryNoObjectChangesItsScaleByItself) {
    Build(AppMode::Discovery, {0, 0, -10});
    auto system = NewSystem();
    auto sticker = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                               HitData::Identity());
    auto photo = generator->AddImportedImage(*system, Picture(600, 300), HitData::Identity());
    ASSERT_TRUE(RunUntil([&] { return sticker->OurCollider() != nullptr; }));
    // A few more frames after the collider has appeared, so that a rescale coming late would still
    // be caught.
    Frames(3);
    ExpectNear(sticker->GetTransform().LocalScale(), Vector3::One());
    ExpectNear(photo->GetTransform().LocalScale(), Vector3::One());
}

TEST_F(ContentTest, ANewPhotoScalesByDistanceLimitedByItsTextureSizeAndClamped) {
    struct Case {
        int textureSide;
        float maxTextureSize;
        float distance;
        float scale;
    };
    // The scales fit distance * min(1, max / side), held between 0.5 and 5. A side of 4096 against
    // 1024 gives 40 * 0.25 = 10, clamped to 5. A side of 512 is not enlarged: distance 3 stays 3,
    // where a factor of 2 would give 6 and end at 5. Distance 0.2 is raised to 0.5.
    const Case cases[] = {
        {4096, 1024, 2, 0.5f}, {4096, 1024, 40, 5},      {512, 1024, 3, 3},
        {512, 1024, 10, 5},    {1024, 1024, 0.2f, 0.5f},
    };
    for (const Case& c : cases) {
        appSettings.MaxTextureSize = c.maxTextureSize;
        Build(AppMode::Creation, {0, 0, -c.distance});
        auto system = NewSystem();
        auto photo =
            generator->AddImportedImage(*system, Picture(c.textureSide, 16), HitData::Identity());
        // No frame has run since the photo was added: its texture is already in memory, so its
        // scale is set within the call, unlike a sprite's.
        EXPECT_NEAR(photo->GetTransform().LocalScale().x, c.scale, 1e-4f)
            << c.textureSide << " at " << c.distance;
        // The size limit acts on the scale only; the record keeps the texture at its full width.
        EXPECT_EQ(photo->ImportedImageStickerContent()->ImportedTexture->Width(), c.textureSide);
        // Each row builds its own app and camera, so everything from this one has to go before the
        // next Build.
        scene.reset();
        app.reset();
        engine::Object::DestroyImmediate(camera);
        engine::Object::DestroyImmediate(&system->GetGameObject());
    }
}

TEST_F(ContentTest, TextsFallBackToTheTemplateFontAndKeepTheTemplateTextForEmptyRecords) {
    Build();
    auto system = NewSystem();
    // Made without a record, the object shows the template's own text, and its font arrives only
    // after some frames.
    auto text = generator->GenerateTrelkTextStickerObject();
    ASSERT_TRUE(RunUntil([&] { return text->TextComponent()->GetFont() != nullptr; }));
    EXPECT_EQ(text->TextComponent()->GetFont()->Name(), "Sans");
    EXPECT_EQ(text->TextComponent()->GetText(), "Text");

    TextSticker empty;
    empty.Text = "";
    empty.TextFontName = "";
    auto kept = generator->GenerateTrelkTextStickerObject(std::make_shared<TextSticker>(empty));
    Frames(2);
    EXPECT_EQ(kept->TextComponent()->GetText(), "Text");
    // An empty font name stays empty in the record, unlike an unknown one, which is replaced
    // further down.
    EXPECT_EQ(kept->TextStickerContent()->TextFontName, "");

    TextSticker named;
    named.Text = "serif";
    named.TextFontName = "Serif";
    named.TextColor = {1, 0, 0, 1};
    auto serif = generator->GenerateTrelkTextStickerObject(std::make_shared<TextSticker>(named));
    ASSERT_TRUE(RunUntil([&] {
        return serif->TextComponent()->GetFont() &&
               serif->TextComponent()->GetFont()->Name() == "Serif";
    }));
    EXPECT_EQ(serif->TextComponent()->GetColor(), (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(serif->TextComponent()->GetText(), "serif");

    TextSticker unknown;
    unknown.Text = "lost";
    unknown.TextFontName = "Papyrus";
    auto fallback =
        generator->GenerateTrelkTextStickerObject(std::make_shared<TextSticker>(unknown));
    // The fallback writes the name of the font really used back into the record, so "Papyrus"
    // turning into "Sans" is the sign that it has run.
    ASSERT_TRUE(RunUntil([&] { return fallback->TextStickerContent()->TextFontName == "Sans"; }));
    EXPECT_EQ(fallback->TextComponent()->GetFont()->Name(), "Sans");
}

TEST_F(ContentTest, TextCollidersFollowThePreferredSizeOfTheText) {
    Build();
    auto system = NewSystem();
    auto text = generator->AddText(*system, "short", HitData::Identity());
    ASSERT_TRUE(RunUntil([&] { return text->TextComponent()->GetFont() != nullptr; }));
    text->SetText("a much longer text");
    Frames(1);
    const engine::TextRenderer& component = *text->TextComponent();
    // With a width of zero the comparison below could pass without any text having been measured.
    ASSERT_GT(component.PreferredWidth(), 0.0f);
    // The collider is a fifth larger than the text in width and height: a preferred width of 2
    // gives 2.4. The depth is that of a text on layer 0.
    ExpectNear(text->OurCollider()->Size(),
               {component.PreferredWidth() * 1.2f, component.PreferredHeight() * 1.2f, 0.15f});
}

TEST_F(ContentTest, MissingAssetsLeaveObjectsListedWithoutThemAndNothingFails) {
    Build();
    auto system = NewSystem();
    auto unknownSheet =
        generator->AddSpriteSticker(*system, "Atlas_No_Such_Stickers[x]", HitData::Identity());
    auto unknownSprite = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Kite]",
                                                     HitData::Identity());
    auto empty = generator->AddSpriteSticker(*system, "", HitData::Identity());
    // The empty address is turned down within the call, before any frame runs; the other three
    // failures show up only while loading.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Cannot get sticker, address invalid"));
    ImportedImageSticker unreachable;
    unreachable.UserPicture = ImageData{server.BaseUrl() + "/photos/none.png"};
    auto photo = generator->GenerateUserImportedImageStickerObject(
        std::make_shared<ImportedImageSticker>(unreachable));
    // Generating a photo from a record does not list it; this call does, and the final count of 4
    // includes it.
    system->AddUserImportedImage(photo.Get(), false);
    Frames(30);
    // The failures may come in any order, so the wait is for all three messages.
    ASSERT_TRUE(RunUntil([&] {
        return log.Contains("Unable to download texture from URL") &&
               log.Contains("Atlas_No_Such_Stickers") && log.Contains("Kite");
    }));
    Frames(3);
    for (const auto& sticker : {unknownSheet, unknownSprite, empty}) {
        EXPECT_FALSE(sticker->StickerRenderer()->GetSprite());
        EXPECT_EQ(sticker->OurCollider(), nullptr);
    }
    EXPECT_FALSE(photo->StickerRenderer()->GetSprite());
    EXPECT_EQ(photo->OurCollider(), nullptr);
    EXPECT_EQ(photo->ImportedImageStickerContent()->UserPicture->Url,
              server.BaseUrl() + "/photos/none.png");
    EXPECT_EQ(system->AllObjectsCount(), 4);
}

TEST_F(ContentTest, AStickerDestroyedWhileItsSpriteLoadsIsLeftAlone) {
    Build();
    auto system = NewSystem();
    auto sticker = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                               HitData::Identity());
    // Destroyed before a single frame has run, so the load begun by the add finds its sticker
    // gone.
    engine::Object::DestroyImmediate(&sticker->GetGameObject());
    auto other = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Shell]",
                                             HitData::Identity());
    // The second sticker uses the same sheet; waiting for its collider gives the first one's load
    // time to come back as well.
    ASSERT_TRUE(RunUntil([&] { return other->OurCollider() != nullptr; }));
    EXPECT_FALSE(sticker);
}

TEST_F(ContentTest, OnlyTheLatestChosenSpriteIsShown) {
    Build();
    auto system = NewSystem();
    auto sticker = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                               HitData::Identity());
    // The address changes while the first sprite is still on its way, so two loads are under way
    // for one sticker.
    sticker->SetStickerAddress("Atlas_Summer_Beach_Stickers[Shell]");
    ASSERT_TRUE(RunUntil([&] { return sticker->OurCollider() != nullptr; }));
    // Ball may arrive after Shell; these frames give it the chance to replace the newer sprite
    // wrongly.
    Frames(5);
    EXPECT_EQ(sticker->StickerRenderer()->GetSprite()->Name(), "Shell");
    EXPECT_EQ(sticker->SpriteStickerContent()->StickerTextureName, "Shell");
}

TEST_F(ContentTest, ATemplateObjectMadeOutsideTheGeneratorHasAnEmptyRecord) {
    Build();
    auto object = engine::GameObject::Create("Loose")->AddComponent<TrelkTemplateStickerObject>();
    // The component makes its own record when added, so code reading it needs no null check for
    // objects built by hand.
    ASSERT_NE(object->TemplateStickerContent(), nullptr);
    EXPECT_EQ(*object->TemplateStickerContent(), TemplateSticker{});
}

}  // namespace
}  // namespace trelk::testing

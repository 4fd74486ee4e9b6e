// The generator: placement at a hit, rebuilding a record, and its failure rules for records
// from elsewhere.

#include "ContentTestSupport.h"

#include "module/content/ContentError.h"
#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/core/SettingsLoader.h"

namespace trelk::testing {
namespace {

StickerTransform Pose(Vector3 position, Quaternion rotation, Vector3 scale) {
    return {position, rotation, scale};
}

// Poses are compared in local space, since a record stores them relative to the system's
// containers and they must hold wherever the system stands.
void ExpectLocal(const engine::Transform& t, const StickerTransform& pose) {
    ExpectNear(t.LocalPosition(), pose.Position);
    EXPECT_TRUE(engine::SameRotation(t.LocalRotation(), pose.Rotation));
    ExpectNear(t.LocalScale(), pose.Scale);
}

// Gives two sprites, one text, no picture and one template object, four objects in all. Several
// tests below count on these numbers.
TrelkData MixedRecord() {
    TrelkData data;
    SpriteSticker ball;
    ball.StickerTheme = "Summer";
    ball.StickerCategory = "Beach";
    ball.StickerTextureName = "Ball";
    ball.OrderInLayer = 2;
    ball.StickerTransform = Pose({0.1f, 0.2f, 0.3f}, Quaternion::Euler(90, 30, 0), {2, 2, 2});
    // The copy takes over the theme and category of the ball. The sorting orders run 2 then 1,
    // against the list order, so a rebuild that sorted the stickers would be noticed.
    SpriteSticker shell = ball;
    shell.StickerTextureName = "Shell";
    shell.OrderInLayer = 1;
    shell.StickerTransform =
        Pose({-1, 0, 0.5f}, Quaternion::Euler(90, 200, 10), {0.5f, 0.5f, 0.5f});
    data.StickersInformation = std::vector<Shared<SpriteSticker>>{ball, shell};
    TextSticker text;
    text.Text = "hi";
    text.TextFontName = "Serif";
    text.TextColor = {0, 0.5f, 1, 1};
    text.OrderInLayer = 3;
    text.StickerTransform = Pose({0, 1, 0}, Quaternion::Euler(90, 0, 45), {1, 1, 1});
    data.StickersTextInformation = std::vector<Shared<TextSticker>>{text};
    // Empty, not absent: an absent list is a case of its own, which logs a warning.
    data.ImportedImages = std::vector<Shared<ImportedImageSticker>>{};
    TemplateSticker box;
    // The key is a JSON value, not a plain string, which lets a later test store a null key.
    box.RuntimeKey = JsonValue::FromString("TestBox");
    box.StickerTransform = Pose({3, 0, 3}, Quaternion::Euler(0, 90, 0), {1.5f, 1.5f, 1.5f});
    data.CustomContent.TemplateStickers = std::vector<Shared<TemplateSticker>>{box};
    return data;
}

TEST_F(ContentTest, NewObjectsLieOnTheHitWithTheirTiltForcedTo90AndUnscaled) {
    // An upright, two axis-aligned sideways and one slanted normal, then the zero vector, which
    // has no direction and must still give an object lying at 90 degrees.
    const Vector3 normals[] = {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0.3f, 0.9f, -0.2f}, {0, 0, 0}};
    Build(AppMode::Discovery);  // no distance scaling afterwards
    auto system = NewSystem();
    // With the system moved and turned, local and world values differ, so the checks below can
    // tell a world position from a local one.
    system->GetTransform().SetPositionAndRotation({1, 0, 1}, Quaternion::Euler(0, 35, 0));
    for (const Vector3& normal : normals) {
        const HitData hit{{0.5f, 0.2f, 4}, Quaternion::Identity(), normal};
        std::vector<engine::Transform*> placed = {
            &generator->AddText(*system, "t", hit)->GetTransform(),
            &generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]", hit)
                 ->GetTransform(),
            &generator->AddImportedImage(*system, Picture(8, 8), hit)->GetTransform()};
        for (engine::Transform* t : placed) {
            // At 90 degrees about x, Euler angles are at their singular point and lose precision
            // when read back, hence the wider tolerance.
            EXPECT_NEAR(t->LocalEulerAngles().x, 90.0f, 1e-2f) << normal;
            ExpectNear(t->LocalScale(), Vector3::One());
            ExpectNear(t->Position(), hit.Position, 1e-4f);
        }
    }
}

// The scene's wiring loads the templates, so objects can be made before any content system was
// asked for; an add that still cannot be done is an error line naming the object, never a throw.
TEST_F(ContentTest, AddsFindTheirTemplatesLoadedByTheWiringAndNeverThrow) {
    // The system is made by hand because NewSystem steps frames until the generator has finished,
    // by which time the templates could be there.
    engine::Handle<engine::GameObject> bare = engine::GameObject::Create("Bare system");
    TrelkContentSystem& system = *bare->AddComponent<TrelkContentSystem>();
    Build(AppMode::Discovery);
    // Asked for before the templates have arrived.
    engine::Handle<TrelkTextStickerObject> early;
    // No frame is stepped between Build and this call, so the generator has to answer without its
    // templates: an empty handle and an error line.
    EXPECT_NO_THROW(early = generator->AddText(system, "too soon", HitData::Identity()));
    EXPECT_FALSE(early);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Cannot add the text \"too soon\": "));

    ASSERT_TRUE(RunUntil([&] { return generator->TemplatesLoaded(); }));
    // Once TemplatesLoaded is true, objects come back directly and not through a task, though
    // NewSystem was never called.
    auto text = generator->GenerateTrelkTextStickerObject();
    EXPECT_TRUE(text);
    engine::Object::DestroyImmediate(bare);
}

TEST_F(ContentTest, AnAddWhoseTemplateCannotMakeItLogsAndGivesNothing) {
    // Starting from the repository's settings and changing one name leaves the text template as
    // the only possible cause of the failure.
    TrelkContentSystemGeneratorSettings broken = LoadContentSystemGeneratorSettings(
        DefaultSettingsFolder() / "TrelkContentSystemGeneratorSettings.json");
    broken.TextTemplate = "PlainBox";  // a template without TrelkTextStickerObject
    // Has to be set before Build, which passes the settings to the installer.
    generatorSettings = broken;
    Build(AppMode::Discovery);
    auto system = NewSystem();
    engine::Handle<TrelkTextStickerObject> text;
    EXPECT_NO_THROW(text = generator->AddText(*system, "hello", HitData::Identity()));
    EXPECT_FALSE(text);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Cannot add the text \"hello\": "));
    EXPECT_TRUE(log.Contains("PlainBox has no trelk::TrelkTextStickerObject component"));
    // The failed add must not leave a half-made object in the system's count.
    EXPECT_EQ(system->AllObjectsCount(), 0);
    // The other kinds are unaffected.
    EXPECT_TRUE(generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                            HitData::Identity()));
    EXPECT_EQ(system->AllObjectsCount(), 1);
}

TEST_F(ContentTest, RecreateRebuildsEveryKindWithExactlyTheStoredLocalTransforms) {
    Build(AppMode::Discovery);
    auto system = NewSystem();
    // The system is placed away from the origin, so stored poses applied in world space would fail
    // the local comparisons below.
    system->GetTransform().SetPositionAndRotation({10, 0, -4}, Quaternion::Euler(0, 60, 0));
    TrelkData record = MixedRecord();
    ImportedImageSticker photo;
    // The picture is 32 pixels wide, the width looked for at the end once it has been downloaded.
    photo.UserPicture = ImageData{ServePhoto("a.png", 32, 16)};
    photo.StickerTransform = Pose({0, 0, 2}, Quaternion::Euler(90, 0, 0), {3, 3, 3});
    record.ImportedImages = std::vector<Shared<ImportedImageSticker>>{photo};
    auto data = std::make_shared<TrelkData>(record);

    auto rebuilt = Await(generator->Recreate(system, data));
    EXPECT_EQ(rebuilt, system);
    // Two shared pointers are compared, so the system must hold this very record and not an equal
    // copy.
    EXPECT_EQ(system->TrelkData(), data);
    EXPECT_EQ(system->StickersContainer()->ChildCount(), 2);
    EXPECT_EQ(system->TextContainer()->ChildCount(), 1);
    EXPECT_EQ(system->UserImportedImagesContainer()->ChildCount(), 1);
    EXPECT_EQ(system->TemplateStickersContainer()->ChildCount(), 1);
    // Objects are matched to the record by index, so the rebuild must keep the order of each list.
    ExpectLocal(system->Stickers()[0]->GetTransform(),
                *record.StickersInformation->at(0)->StickerTransform);
    ExpectLocal(system->Stickers()[1]->GetTransform(),
                *record.StickersInformation->at(1)->StickerTransform);
    ExpectLocal(system->Texts()[0]->GetTransform(),
                *record.StickersTextInformation->at(0)->StickerTransform);
    ExpectLocal(system->UserImportedImages()[0]->GetTransform(), *photo.StickerTransform);
    ExpectLocal(system->TemplateStickers()[0]->GetTransform(),
                *record.CustomContent.TemplateStickers->at(0)->StickerTransform);
    EXPECT_EQ(system->Stickers()[0]->StickerRenderer()->SortingOrder(), 2);
    EXPECT_EQ(system->Texts()[0]->TextComponent()->SortingOrder(), 3);

    // Assets arrive later; in discovery the rebuilt scales stay as stored.
    ASSERT_TRUE(RunUntil([&] {
        // The colliders serve as the sign that the sprite and the picture have arrived; neither is
        // there to wait for when Recreate completes.
        return system->Stickers()[1]->OurCollider() &&
               system->UserImportedImages()[0]->OurCollider();
    }));
    // A few further frames give any scaling done per frame the chance to show before the scale is
    // compared again.
    Frames(3);
    ExpectNear(system->Stickers()[1]->GetTransform().LocalScale(), {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(
        system->UserImportedImages()[0]->ImportedImageStickerContent()->ImportedTexture->Width(),
        32);
}

// A rebuilt text is measured in Initialize before any font has loaded in a fresh scene; once it
// shows in its font (its own, or the fallback for a font the catalogue lacks) the collider is
// its preferred size times the scale factor, not zero.
TEST_F(ContentTest, ARebuiltTextIsSizedFromItsPreferredSizeOnceItShowsInItsFont) {
    Build(AppMode::Discovery);
    // The pack has a font named Serif but none named Papyrus, so the second pass goes through the
    // fallback font.
    for (const char* fontName : {"Serif", "Papyrus"}) {
        SCOPED_TRACE(fontName);
        auto system = NewSystem();
        TextSticker text;
        text.Text = "hello there";
        text.TextFontName = fontName;
        text.OrderInLayer = 2;
        auto data = std::make_shared<TrelkData>();
        // The other lists are made empty and not left absent, which keeps the missing-list
        // handling out of this test.
        data->StickersInformation.emplace();
        data->StickersTextInformation = std::vector<Shared<TextSticker>>{text};
        data->ImportedImages.emplace();
        data->CustomContent.TemplateStickers.emplace();
        Await(generator->Recreate(system, data));
        TrelkTextStickerObject& sticker = *system->Texts()[0];
        engine::TextRenderer& component = *sticker.TextComponent();
        // GetFont stays null until a font has loaded, whether the text's own or the fallback.
        ASSERT_TRUE(RunUntil([&] { return component.GetFont() != nullptr; }));
        // The collider is resized after the font shows, so the size is read only after two more
        // frames.
        Frames(2);
        const engine::Vector2 preferred = component.GetPreferredValues(component.GetText());
        // Guards the comparison below: with a preferred width of zero, a collider of zero width
        // would pass it.
        ASSERT_GT(preferred.x, 0.0f);
        ASSERT_NE(sticker.OurCollider(), nullptr);
        // Width and height grow by the factor 1.2 while the depth is fixed: a preferred size of 2
        // x 0.5 would give 2.4 x 0.6 x 0.45.
        ExpectNear(sticker.OurCollider()->Size(), {preferred.x * 1.2f, preferred.y * 1.2f, 0.45f});
        // Removes this pass's system, so the next font starts with a new one.
        engine::Object::DestroyImmediate(&system->GetGameObject());
    }
}

TEST_F(ContentTest, RecreateWithEmptyListsOnlySetsTheRecord) {
    Build();
    auto system = NewSystem();
    auto data = std::make_shared<TrelkData>();
    data->StickersInformation.emplace();
    data->StickersTextInformation.emplace();
    data->ImportedImages.emplace();
    data->CustomContent.TemplateStickers.emplace();
    (void)Await(generator->Recreate(system, data));
    EXPECT_EQ(system->TrelkData(), data);
    EXPECT_EQ(system->AllObjectsCount(), 0);
    // The four kind containers and the creation zone, nothing else.
    EXPECT_EQ(system->GetTransform().ChildCount(), 5);
}

TEST_F(ContentTest, AnAbsentListFromElsewhereCountsAsEmpty) {
    Build();
    auto system = NewSystem();
    // Two of the four lists are dropped, which leaves two sprites and one template object to be
    // rebuilt.
    TrelkData record = MixedRecord();
    record.StickersTextInformation.reset();
    record.ImportedImages.reset();
    (void)Await(generator->Recreate(system, std::make_shared<TrelkData>(record)));
    EXPECT_EQ(system->Stickers().size(), 2u);
    EXPECT_EQ(system->Texts().size(), 0u);
    EXPECT_EQ(system->TemplateStickers().size(), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "The record's StickersTextInformation list is absent"));
}

TEST_F(ContentTest, ATemplateThatCannotBeMadeFailsTheRebuildAndKeepsWhatCameBefore) {
    struct Case {
        JsonValue key;
        const char* message;
    };
    // Four ways to fail: a key the catalogue lacks, a template without the needed component, a key
    // that belongs to a sprite sheet, and a null key. Each message must contain the given text, so
    // the cause can be read from the error.
    const Case cases[] = {
        {JsonValue::FromString("NoSuchTemplate"), "NoSuchTemplate"},
        {JsonValue::FromString("PlainBox"), "has no TrelkTemplateStickerObject"},
        {JsonValue::FromString("Atlas_Summer_Beach_Stickers"), "Atlas_Summer_Beach_Stickers"},
        {JsonValue(), "names no object template"},
    };
    Build();
    for (const Case& c : cases) {
        auto system = NewSystem();
        TrelkData record = MixedRecord();
        TemplateSticker bad;
        bad.RuntimeKey = c.key;
        TemplateSticker after = *record.CustomContent.TemplateStickers->front();
        // The bad entry stands between two good ones. The first shows that earlier work is kept,
        // the last that nothing after the failure is made.
        record.CustomContent.TemplateStickers = std::vector<Shared<TemplateSticker>>{
            record.CustomContent.TemplateStickers->front(), bad, after};
        // Await is not used here because it would go on to take the result, while this test
        // examines the fault itself.
        auto rebuild = generator->Recreate(system, std::make_shared<TrelkData>(record));
        ASSERT_TRUE(RunUntil([&] { return rebuild.IsCompleted(); }));
        ASSERT_TRUE(rebuild.IsFaulted()) << c.message;
        try {
            // Only ContentError is caught, so a failure of another type leaves the test body and
            // fails the test.
            std::rethrow_exception(rebuild.Exception());
        } catch (const ContentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        // Sprites, texts and the first template object remain, which also shows that they are made
        // before the bad entry is reached.
        EXPECT_EQ(system->Stickers().size(), 2u);
        EXPECT_EQ(system->Texts().size(), 1u);
        EXPECT_EQ(system->TemplateStickers().size(), 1u);
        // One frame passes before the children are counted, so that an object whose destruction
        // was deferred has left the container.
        Frames(1);
        EXPECT_EQ(system->TemplateStickersContainer()->ChildCount(), 1);
    }
}

TEST_F(ContentTest, ATemplateObjectAddedInWorldSpaceKeepsItsWorldPosition) {
    Build();
    auto system = NewSystem();
    // Under a moved and turned parent, keeping the local pose would shift the object, so the
    // checks below hold only if the world pose is kept.
    system->GetTransform().SetPositionAndRotation({4, 1, -2}, Quaternion::Euler(0, 120, 0));
    auto placed = engine::GameObject::Create("Placed")->AddComponent<TrelkTemplateStickerObject>();
    placed->GetTransform().SetPositionAndRotation({0.5f, 0, 3}, Quaternion::Euler(0, 10, 0));
    auto added = generator->AddTemplateSticker(*system, *placed);
    // The same handle comes back: the object is moved under the container, not cloned.
    EXPECT_EQ(added, placed);
    ExpectNear(placed->GetTransform().Position(), {0.5f, 0, 3}, 1e-4f);
    EXPECT_TRUE(
        engine::SameRotation(placed->GetTransform().Rotation(), Quaternion::Euler(0, 10, 0)));
    EXPECT_EQ(placed->GetTransform().Parent(), system->TemplateStickersContainer());
}

TEST_F(ContentTest, RecordsThatNameUnknownAssetsRebuildWithoutThem) {
    Build();
    auto system = NewSystem();
    TrelkData record = MixedRecord();
    // The theme now leads to a sheet the pack does not have. The second sticker keeps a known
    // sheet but names no frame, and the text asks for a font that is not there.
    record.StickersInformation->at(0)->StickerTheme = "Winter";
    record.StickersInformation->at(1)->StickerTextureName = "";
    record.StickersTextInformation->at(0)->TextFontName = "Papyrus";
    (void)Await(generator->Recreate(system, std::make_shared<TrelkData>(record)));
    // All four objects are still made; a missing asset costs an object its picture or font, not
    // its place in the system.
    EXPECT_EQ(system->AllObjectsCount(), 4);
    // The fallback is written back into the text's content, so the font name changes from Papyrus
    // to Sans once it has taken effect.
    ASSERT_TRUE(
        RunUntil([&] { return system->Texts()[0]->TextStickerContent()->TextFontName == "Sans"; }));
    // Gives a sprite that arrives late time to appear before its absence is checked.
    Frames(5);
    EXPECT_FALSE(system->Stickers()[0]->StickerRenderer()->GetSprite());
    EXPECT_FALSE(system->Stickers()[1]->StickerRenderer()->GetSprite());
}

}  // namespace
}  // namespace trelk::testing

// The serializer: lists in addition order, photo files, local transforms, layers, failures.

#include "ContentTestSupport.h"

#include "module/content/ContentError.h"
#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"

#include "module/records/RecordJson.h"

#include <fstream>
#include <regex>

namespace trelk::testing {
namespace {

// The text is added between the two stickers to show that each kind keeps its own order whatever
// comes between.
TEST_F(ContentTest, ListsComeOutInAdditionOrderWithEmptyListsForAbsentKinds) {
    Build();
    auto system = NewSystem();
    (void)generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Shell]",
                                      HitData::Identity());
    (void)generator->AddText(*system, "one", HitData::Identity());
    (void)generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                      HitData::Identity());
    TrelkData data;
    Await(serializer->SerializeTrelkData(*system, data));
    ASSERT_TRUE(data.StickersInformation);
    ASSERT_EQ(data.StickersInformation->size(), 2u);
    EXPECT_EQ(data.StickersInformation->at(0)->StickerTextureName, "Shell");
    EXPECT_EQ(data.StickersInformation->at(1)->StickerTextureName, "Ball");
    ASSERT_EQ(data.StickersTextInformation->size(), 1u);
    EXPECT_EQ(data.StickersTextInformation->at(0)->Text, "one");
    // The list must be present and empty, which differs from an unset list: the failure tests
    // below use the unset state to tell that a kind was not reached.
    ASSERT_TRUE(data.ImportedImages);
    EXPECT_TRUE(data.ImportedImages->empty());
    ASSERT_TRUE(data.CustomContent.TemplateStickers);
    EXPECT_TRUE(data.CustomContent.TemplateStickers->empty());
    // Nothing else of the record is touched.
    TrelkData untouched;
    // Puts the four serialized lists back to their defaults, so that comparing the whole record
    // finds a change in any other field.
    data.StickersInformation = untouched.StickersInformation;
    data.StickersTextInformation = untouched.StickersTextInformation;
    data.ImportedImages = untouched.ImportedImages;
    data.CustomContent = untouched.CustomContent;
    EXPECT_EQ(data, untouched);
}

// One record per object: the serialized lists hold the records the live objects edit, and a
// rebuilt object edits the stored record, so later changes show in the content system's record
// without serializing again.
TEST_F(ContentTest, TheRecordsListsHoldTheLiveObjectsOwnRecords) {
    Build(AppMode::Discovery);
    auto system = NewSystem();
    auto sprite = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                              HitData::Identity());
    auto text = generator->AddText(*system, "before", HitData::Identity());
    TrelkData& record = *system->TrelkData();
    // Serializes into the system's own record, so the edits made afterwards can be looked for
    // there.
    Await(serializer->SerializeTrelkData(*system, record));
    ASSERT_EQ(record.StickersTextInformation->size(), 1u);
    // Compares addresses, not values: an equal copy would pass a value comparison but miss the
    // later edits.
    EXPECT_EQ(record.StickersTextInformation->at(0).Pointer().get(), text->Content());
    EXPECT_EQ(record.StickersInformation->at(0).Pointer().get(), sprite->Content());
    // There is no second serialization after these two edits, so they can show up in the list only
    // because the element is the object's own record.
    text->SetText("after");
    text->UpdateSortingOrder(4);
    EXPECT_EQ(record.StickersTextInformation->at(0)->Text, "after");
    EXPECT_EQ(record.StickersTextInformation->at(0)->OrderInLayer, 4);

    // Rebuilt from a record: the objects hold its elements.
    auto rebuilt = NewSystem();
    auto stored = std::make_shared<TrelkData>();
    stored->StickersInformation = std::vector<Shared<SpriteSticker>>{SpriteSticker{}};
    TextSticker words;
    words.Text = "stored";
    stored->StickersTextInformation = std::vector<Shared<TextSticker>>{words};
    // The two kinds this record does not use are given as empty lists, so all four lists are
    // present when it is rebuilt.
    stored->ImportedImages.emplace();
    stored->CustomContent.TemplateStickers.emplace();
    Await(generator->Recreate(rebuilt, stored));
    TrelkTextStickerObject& live = *rebuilt->Texts()[0];
    EXPECT_EQ(live.Content(), stored->StickersTextInformation->at(0).Pointer().get());
    live.SetText("edited");
    // The move is made on the engine transform, and Serialize is what carries it into the record.
    // The object's Serialize is enough; the whole system need not be serialized.
    live.GetTransform().SetLocalPosition({1, 2, 3});
    Await(live.Serialize());
    EXPECT_EQ(rebuilt->TrelkData()->StickersTextInformation->at(0)->Text, "edited");
    EXPECT_EQ(rebuilt->TrelkData()->StickersTextInformation->at(0)->StickerTransform->Position,
              (Vector3{1, 2, 3}));
    EXPECT_EQ(rebuilt->Stickers()[0]->Content(),
              stored->StickersInformation->at(0).Pointer().get());
}

TEST_F(ContentTest, PhotosAreSavedInListOrderAndPointAtTheirOwnFiles) {
    Build();
    auto system = NewSystem();
    // The pictures are 4, 5 and 6 wide, so the width read back from a file tells which photo it
    // holds.
    for (int i = 0; i < 3; ++i) {
        (void)generator->AddImportedImage(*system, Picture(4 + i, 4), HitData::Identity());
    }
    TrelkData data;
    Await(serializer->SerializeTrelkData(*system, data));
    ASSERT_EQ(data.ImportedImages->size(), 3u);
    // The parts are the list index, a stem of eight characters and a time of 17 digits: 8 for the
    // date, 6 for the time of day and 3 for the milliseconds.
    const std::regex pattern(R"(userPicture(\d)_[a-z0-9]{8}_\d{17}\.png)");
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path path =
            *data.ImportedImages->at(static_cast<size_t>(i))->UserPicture->Url;
        std::smatch match;
        const std::string name = path.filename().string();
        ASSERT_TRUE(std::regex_match(name, match, pattern)) << name;
        // The index in the name is the photo's place in the list, so the first photo gets
        // userPicture0.
        EXPECT_EQ(match[1], std::to_string(i));
        EXPECT_EQ(path.parent_path(), folder / "cache" / "PublishImages");
        ASSERT_TRUE(std::filesystem::exists(path));
        auto texture = std::make_shared<engine::Texture2D>(1, 1);
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // Decodes the saved file into a throwaway texture, which takes its size from the file:
        // photo 2 must come back 6 wide. This catches files swapped between photos, which the
        // names alone would not show.
        texture->LoadImage(bytes);
        EXPECT_EQ(texture->Width(), 4 + i);
        // The live object holds the same address.
        EXPECT_EQ(system->UserImportedImages()[static_cast<size_t>(i)]
                      ->ImportedImageStickerContent()
                      ->UserPicture->Url,
                  path.string());
    }
    EXPECT_TRUE(log.Contains("Saved user imported image locally: "));
}

TEST_F(ContentTest, FileNamesCarryTheIndexStemAndLocalTimeToTheMillisecond) {
    std::tm local{};
    // The year counts from 1900 and the month from zero, so these fields mean 31 January 2024.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 31;
    local.tm_hour = 17;
    local.tm_min = 45;
    local.tm_sec = 2;
    // A negative value lets mktime work out whether daylight saving applies. Since mktime reads
    // the fields as local time, the expected name holds in whatever time zone the test runs.
    local.tm_isdst = -1;
    const auto time = std::chrono::system_clock::from_time_t(std::mktime(&local)) +
                      std::chrono::milliseconds(123);
    // Made up of 20240131, 174502 and 123: the hour is on the 24-hour clock, and single digits are
    // padded, as in 02 for the seconds.
    EXPECT_EQ(TrelkContentSystemSerializer::PhotoFileName(0, "k3j2x9qa", time),
              "userPicture0_k3j2x9qa_20240131174502123.png");
    const std::string stem = TrelkContentSystemSerializer::RandomFileStem();
    EXPECT_TRUE(std::regex_match(stem, std::regex("[a-z0-9]{8}")));
}

TEST_F(ContentTest, StoredPositionsAreLocalToTheContainerNotWorld) {
    Build();
    auto system = NewSystem();
    auto sticker = generator->AddSpriteSticker(*system, "Atlas_Summer_Beach_Stickers[Ball]",
                                               HitData{{1, 0, 2}, {}, {0, 1, 0}});
    auto box = engine::GameObject::Create("Box")->AddComponent<TrelkTemplateStickerObject>();
    // Placed before it joins the system, and expected back as the same local position, (0, 0, 5).
    box->GetTransform().SetPosition({0, 0, 5});
    (void)generator->AddTemplateSticker(*system, *box);
    // Replaces the position that came from the hit, so the expected numbers do not depend on how a
    // hit is turned into a pose.
    sticker->GetTransform().SetLocalPosition({0.25f, 0, 0.75f});
    TrelkData first;
    Await(serializer->SerializeTrelkData(*system, first));
    // Moving and turning the container changes the world position of everything in it but no local
    // one. World coordinates in the record would therefore differ between the two passes.
    system->GetTransform().SetPositionAndRotation({7, 3, -9}, Quaternion::Euler(0, 45, 0));
    TrelkData second;
    Await(serializer->SerializeTrelkData(*system, second));
    // The sprite lists hold the live objects' records, which the second pass writes again, so this
    // also checks the position stored after the move.
    ExpectNear(first.StickersInformation->at(0)->StickerTransform->Position, {0.25f, 0, 0.75f});
    EXPECT_EQ(first.StickersInformation, second.StickersInformation);
    EXPECT_EQ(first.CustomContent.TemplateStickers, second.CustomContent.TemplateStickers);
    ExpectNear(first.CustomContent.TemplateStickers->at(0)->StickerTransform->Position, {0, 0, 5});
}

TEST_F(ContentTest, APhotoIsStoredWithItsRenderersLayer) {
    Build();
    auto system = NewSystem();
    auto photo = generator->AddImportedImage(*system, Picture(4, 4), HitData::Identity());
    // The record and the renderer are made to disagree, 1 against 5, to show which one is stored:
    // the renderer's value wins.
    photo->ImportedImageStickerContent()->OrderInLayer = 1;
    photo->StickerRenderer()->SetSortingOrder(5);
    TrelkData data;
    Await(serializer->SerializeImportedImageStickers(*system, data));
    EXPECT_EQ(data.ImportedImages->at(0)->OrderInLayer, 5);
}

// The photos are written on workers; a folder that cannot be made fails the kind with the file
// system's error once every write has ended, and the list keeps its previous value.
TEST_F(ContentTest, PhotosThatCannotBeWrittenFailTheirKindAndKeepTheList) {
    Build();
    auto system = NewSystem();
    for (int i = 0; i < 2; ++i) {
        (void)generator->AddImportedImage(*system, Picture(4, 4), HitData::Identity());
    }
    std::filesystem::create_directories(folder / "cache");
    // A plain file takes the name of the photo folder, so the folder cannot be created. The parent
    // must exist first, or this file could not be written.
    std::ofstream(folder / "cache" / "PublishImages") << "a file where the folder goes";
    TrelkData data;
    // One element against two photos in the system, so the size tells the previous list from a
    // newly written one.
    data.ImportedImages = std::vector<Shared<ImportedImageSticker>>(1);
    auto serializing = serializer->SerializeTrelkData(*system, data);
    // Waits for completion only and looks at the fault afterwards, since the failure is what is
    // being tested.
    ASSERT_TRUE(RunUntil([&] { return serializing.IsCompleted(); }));
    ASSERT_TRUE(serializing.IsFaulted());
    EXPECT_THROW(std::rethrow_exception(serializing.Exception()),
                 std::filesystem::filesystem_error);
    EXPECT_EQ(data.ImportedImages->size(), 1u);
    // Template stickers come after the photos, so the failure leaves their list unset.
    EXPECT_FALSE(data.CustomContent.TemplateStickers);
    // The live record gets no address either: a photo does not point at a file that was not
    // written.
    EXPECT_FALSE(system->UserImportedImages()[0]->ImportedImageStickerContent()->UserPicture);
}

TEST_F(ContentTest, APhotoWithoutPictureFailsItsKindAndKeepsTheKindsBefore) {
    Build();
    auto system = NewSystem();
    (void)generator->AddText(*system, "kept", HitData::Identity());
    // Added to the system directly instead of through AddImportedImage, which takes a picture;
    // this photo has none to save.
    auto photo = generator->GenerateUserImportedImageStickerObject();
    system->AddUserImportedImage(photo.Get(), false);
    TrelkData data;
    // Two elements against one photo in the system, so a replaced list would show in its size.
    data.ImportedImages = std::vector<Shared<ImportedImageSticker>>(2);
    auto serializing = serializer->SerializeTrelkData(*system, data);
    ASSERT_TRUE(RunUntil([&] { return serializing.IsCompleted(); }));
    ASSERT_TRUE(serializing.IsFaulted());
    EXPECT_THROW(std::rethrow_exception(serializing.Exception()), ContentError);
    // Texts are serialized before photos, so their list is already filled when the photo fails.
    EXPECT_EQ(data.StickersTextInformation->size(), 1u);
    EXPECT_EQ(data.ImportedImages->size(), 2u);  // its previous value
    EXPECT_FALSE(data.CustomContent.TemplateStickers);
}

// A record with every kind, rebuilt and serialized back, gives the same sticker lists; the photos'
// addresses become the new local files.
TEST_F(ContentTest, RecreateThenSerializeGivesBackTheSameStickerLists) {
    Build(AppMode::Discovery);
    TrelkData record;
    SpriteSticker ball;
    ball.StickerTheme = "Summer";
    ball.StickerCategory = "Beach";
    ball.StickerTextureName = "Ball";
    // The layers 4, -1, 2 and 3 differ between the objects, so a layer that ends up on the wrong
    // one shows in the comparison.
    ball.OrderInLayer = 4;
    ball.StickerTransform = StickerTransform{{0.5f, 0, 1}, Quaternion::Euler(90, 30, 0), {2, 2, 2}};
    SpriteSticker background = ball;
    background.StickerTheme = "Nature";
    background.StickerCategory = "Backgrounds";
    background.StickerTextureName = "sunrise";
    background.OrderInLayer = -1;
    record.StickersInformation = std::vector<Shared<SpriteSticker>>{ball, background};
    TextSticker text;
    text.Text = "round trip";
    text.TextFontName = "Serif";
    text.TextColor = {0.25f, 0.5f, 0.75f, 1};
    text.OrderInLayer = 2;
    text.StickerTransform = StickerTransform{{0, 0.5f, 0}, Quaternion::Euler(90, 0, 20), {1, 1, 1}};
    record.StickersTextInformation = std::vector<Shared<TextSticker>>{text};
    ImportedImageSticker photo;
    photo.UserPicture = ImageData{ServePhoto("p.png", 20, 10)};
    photo.OrderInLayer = 3;
    photo.StickerTransform = StickerTransform{{-1, 0, 0}, Quaternion::Euler(90, 10, 0), {3, 3, 3}};
    record.ImportedImages = std::vector<Shared<ImportedImageSticker>>{photo};
    TemplateSticker box;
    box.RuntimeKey = JsonValue::FromString("TestBox");
    box.StickerTransform = StickerTransform{{2, 0, 2}, Quaternion::Euler(0, 45, 0), {1, 1, 1}};
    record.CustomContent.TemplateStickers = std::vector<Shared<TemplateSticker>>{box};
    auto data = std::make_shared<TrelkData>(record);

    auto system = NewSystem();
    (void)Await(generator->Recreate(system, data));
    // The photo's picture and the text's font can arrive after Recreate has finished. Serializing
    // earlier would fail for the photo, as one without a picture does, and the text would not yet
    // have its Serif font.
    ASSERT_TRUE(RunUntil([&] {
        return system->UserImportedImages()[0]->ImportedImageStickerContent()->ImportedTexture &&
               system->Texts()[0]->TextComponent()->GetFont() &&
               system->Texts()[0]->TextComponent()->GetFont()->Name() == "Serif";
    }));
    TrelkData out;
    Await(serializer->SerializeTrelkData(*system, out));

    ASSERT_EQ(out.ImportedImages->size(), 1u);
    // Copied out here because the address in the record is overwritten below.
    const std::string written = *out.ImportedImages->at(0)->UserPicture->Url;
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(std::filesystem::path(written).parent_path().filename(), "PublishImages");
    // The sticker lists, the photo's address put back: every field the same, the transforms to
    // float precision (the engine keeps rotations normalised).
    out.ImportedImages->at(0)->UserPicture = photo.UserPicture;
    std::vector<StickerTransform> outPoses;
    std::vector<StickerTransform> inPoses;
    // Turns the lists into one JSON text without the transforms and collects the transforms apart.
    // The text can then be compared exactly and the poses within a tolerance.
    const auto lists = [](TrelkData from, std::vector<StickerTransform>& poses) {
        std::string text;
        const auto take = [&poses](auto& shared) {
            // A copy of the record, so that removing its transform does not reach the record
            // itself.
            auto r = *shared;
            // A record without a transform adds a default one, which keeps the poses in step with
            // the objects.
            poses.push_back(r.StickerTransform.value_or(StickerTransform{}));
            r.StickerTransform.reset();
            return ToJson(r) + "\n";
        };
        // The kinds are taken in the same fixed order for both records, so equal indexes in the
        // two pose lists mean the same object.
        for (auto& r : *from.StickersInformation)
            text += take(r);
        for (auto& r : *from.StickersTextInformation)
            text += take(r);
        for (auto& r : *from.ImportedImages)
            text += take(r);
        for (auto& r : *from.CustomContent.TemplateStickers)
            text += take(r);
        return text;
    };
    EXPECT_EQ(lists(out, outPoses), lists(record, inPoses));
    // Stops the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(outPoses.size(), inPoses.size());
    for (size_t i = 0; i < inPoses.size(); ++i) {
        ExpectNear(outPoses[i].Position, inPoses[i].Position);
        EXPECT_TRUE(engine::SameRotation(outPoses[i].Rotation, inPoses[i].Rotation));
        ExpectNear(outPoses[i].Scale, inPoses[i].Scale);
    }
}

}  // namespace
}  // namespace trelk::testing

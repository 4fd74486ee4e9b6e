/*
 * Pins down the exact text that records are written as, mostly by comparing whole strings or
 * golden files. ToJson gives the published form, in which a converter moves the three picture keys
 * to the end and turns them into texts; ToPlainJson gives the plain mapping, with pictures as
 * objects in their declared place. The converter is reached through JsonOut and can be busy, in
 * which case a record is written by the plain mapping. Values that JSON or UTF-8 cannot carry must
 * fail with their key path.
 */
#include "module/records/BackendBodies.h"
#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"
#include "module/records/detail/JsonOut.h"
#include "module/records/detail/TrelkDataJsonConverter.h"
#include "tests/module/records/RecordsTestData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace trelk {
namespace {

using testing::FullRecord;
using testing::Golden;
using testing::NewRecord;

// This path and the one below also appear in the golden files and in FullRecord, so changing
// either here alone breaks the comparisons.
const std::string Thumbnail =
    "/data/cache/UnCompeteSprays/screenshot_k3j9x0qa_20240305101530123.jpg";
const std::string Context = "/data/cache/context_p0w8n2me_20240305101530456.jpg";

// Parses with ordered_json because the default nlohmann object sorts its keys, which would hide
// the order under test.
std::vector<std::string> TopLevelKeys(const std::string& json) {
    std::vector<std::string> keys;
    // The parsed value needs a name: items() refers to it without owning it, so calling it on a
    // temporary in the loop header could leave the loop reading a destroyed object.
    const auto parsed = nlohmann::ordered_json::parse(json);
    for (const auto& item : parsed.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST(RecordWrite, NewRecordWithItsTwoPicturesMatchesGolden) {
    const std::string json = ToJson(NewRecord(Thumbnail, Context));
    EXPECT_EQ(json, Golden("new_record.json"));
}

TEST(RecordWrite, FullRecordMatchesGolden) {
    EXPECT_EQ(ToJson(FullRecord()), Golden("full_record.json"));
}

// Compares the same record in both forms. The pictures change order as well as place: the plain
// mapping starts them with sprayPath, and the published form ends with it.
TEST(RecordWrite, PictureKeysAreMovedAfterDataVersionAsTexts) {
    const TrelkData record = FullRecord();
    const auto plainKeys = TopLevelKeys(detail::ToPlainJson(record));
    const auto publishedKeys = TopLevelKeys(ToJson(record));

    // The plain mapping has them in declared order, as objects...
    const auto sprayPath = std::find(plainKeys.begin(), plainKeys.end(), "sprayPath");
    // Stops the test if the key was not found, because the offsets below must not be applied to
    // the end iterator.
    ASSERT_NE(sprayPath, plainKeys.end());
    EXPECT_EQ(*(sprayPath + 1), "screenShotPath");
    EXPECT_EQ(*(sprayPath + 2), "sprayContextPath");
    EXPECT_EQ(*(sprayPath + 3), "geopoint");
    EXPECT_EQ(plainKeys.back(), "dataVersion");

    // ...and the published form ends with them, after "dataVersion", as plain texts.
    ASSERT_EQ(publishedKeys.size(), plainKeys.size());
    // With the equal sizes checked just above, this shows that the keys were moved, neither
    // dropped nor written twice.
    EXPECT_THAT(
        std::vector(publishedKeys.end() - 4, publishedKeys.end()),
        ::testing::ElementsAre("dataVersion", "screenShotPath", "sprayContextPath", "sprayPath"));
    const auto published = nlohmann::ordered_json::parse(ToJson(record));
    EXPECT_EQ(published["screenShotPath"], Thumbnail);
    EXPECT_EQ(published["sprayContextPath"], Context);
    EXPECT_EQ(published["sprayPath"], "");
}

// The main picture has a real address here and the output still ends with an empty sprayPath, so
// that address does not survive publishing.
TEST(RecordWrite, SprayPathIsEmptyTextWhateverTheMainPictureSays) {
    TrelkData record = NewRecord(Thumbnail, Context);
    record.SprayImage = ImageData{"https://cdn.example.org/main.jpg"};
    EXPECT_THAT(ToJson(record), ::testing::EndsWith(",\"sprayPath\":\"\"}"));
}

// The two other pictures are null when absent, but sprayPath stays "" even for a record that has
// no main picture.
TEST(RecordWrite, MissingPictureRecordsAreWrittenAsNull) {
    const std::string json = ToJson(TrelkData{});
    EXPECT_THAT(json,
                ::testing::EndsWith(
                    ",\"screenShotPath\":null,\"sprayContextPath\":null,\"sprayPath\":\"\"}"));
}

// The conversion must also apply when a record is a member of another body, not just when it is
// the top-level value.
TEST(RecordWrite, RecordsInsideEnvelopesAreWrittenAsPublished) {
    WebResponse<TrelkDetailData> response;
    response.Code = 200;
    response.Message = "OK";
    response.Data = TrelkDetailData{FullRecord(), true, 12};
    EXPECT_EQ(ToJson(response), Golden("full_record_envelope.json"));

    // Every record of a list goes through the converter, not only the first.
    PaginatedSprayData page;
    page.Sprays = std::vector{NewRecord("a.jpg", "b.jpg"), NewRecord("c.jpg", "d.jpg")};
    page.NextPageIndex = "2";
    const auto json = nlohmann::ordered_json::parse(ToJson(page));
    ASSERT_EQ(json["sprays"].size(), 2u);
    for (const auto& spray : json["sprays"]) {
        EXPECT_TRUE(spray["screenShotPath"].is_string());
        // The last key of each record tells the forms apart: sprayPath closes the published form,
        // dataVersion the plain one.
        EXPECT_EQ(std::prev(spray.end()).key(), "sprayPath");
    }
    EXPECT_EQ(json["sprays"][1]["screenShotPath"], "c.jpg");
}

// WriteTrelkData asks the converter whether it can write. While it is busy the answer is no, and
// the record comes out in the plain mapping, with picture objects instead of texts.
TEST(RecordWrite, BusyConverterDeclinesSoANestedWriteUsesThePlainMapping) {
    const TrelkData record = NewRecord(Thumbnail, Context);
    detail::JsonOut out;
    ASSERT_TRUE(out.Converter().CanWrite());
    {
        // The inner braces limit the busy state to this block; once the scope object is destroyed,
        // the converter must be available again, which is checked right after.
        const detail::TrelkDataJsonConverter::BusyScope busy(out.Converter());
        EXPECT_FALSE(out.Converter().CanWrite());
        detail::WriteTrelkData(out, record);
    }
    EXPECT_TRUE(out.Converter().CanWrite());
    EXPECT_EQ(out.Text(), detail::ToPlainJson(record));
    EXPECT_THAT(out.Text(), ::testing::HasSubstr("\"screenShotPath\":{\"url\":"));
}

// The NaN height makes the write throw partway. The busy state has to be released while the
// exception unwinds, otherwise a later record on that output would quietly be written in the plain
// form. At this level the error is a FieldError; callers of ToJson see a RecordError.
TEST(RecordWrite, ConverterIsFreeAgainAfterAFailedWrite) {
    TrelkData broken = NewRecord(Thumbnail, Context);
    broken.Height = std::numeric_limits<float>::quiet_NaN();
    detail::JsonOut out;
    EXPECT_THROW(detail::WriteTrelkData(out, broken), detail::FieldError);
    EXPECT_TRUE(out.Converter().CanWrite());

    detail::JsonOut next;
    detail::WriteTrelkData(next, NewRecord(Thumbnail, Context));
    EXPECT_EQ(next.Text(), Golden("new_record.json"));
}

// Each case spoils one value of an otherwise writable FullRecord. The lambdas index straight into
// its lists, so FullRecord must keep at least two stickers, one text, one extent and one template
// sticker. Paths follow the published form: the thumbnail fails at screenShotPath itself, with no
// inner url key, and template stickers are reported through customContent.
TEST(RecordWrite, UnwritableValuesFailWithTheirKeyPath) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(TrelkData&)> breakIt;
        const char* error;
    };
    const Case cases[] = {
        {"sticker position",
         [&](TrelkData& r) { (*r.StickersInformation)[1]->StickerTransform->Position.x = NaN; },
         "stickers[1].StickerTransform.Position.x: cannot write a non-finite number (NaN)"},
        {"height", [&](TrelkData& r) { r.Height = -Infinity; },
         "height: cannot write a non-finite number (-infinity)"},
        {"extents", [&](TrelkData& r) { (*r.Extents)[0].z = Infinity; },
         "extents[0].z: cannot write a non-finite number (infinity)"},
        {"latitude",
         [&](TrelkData& r) { r.Location->Latitude = std::numeric_limits<double>::quiet_NaN(); },
         "geopoint.lat: cannot write a non-finite number (NaN)"},
        {"text colour", [&](TrelkData& r) { (*r.StickersTextInformation)[0]->TextColor.a = NaN; },
         "texts[0].TextColor.a: cannot write a non-finite number (NaN)"},
        {"template sticker",
         [&](TrelkData& r) {
             (*r.CustomContent.TemplateStickers)[0]->StickerTransform->Scale.z = NaN;
         },
         "customContent.AddressablePrefabs[0].StickerTransform.Scale.z: cannot write a non-finite "
         "number (NaN)"},
        {"title", [&](TrelkData& r) { r.Title = "caf\xC3"; }, "title: text is not valid UTF-8"},
        {"thumbnail", [&](TrelkData& r) { r.SprayThumbnail->Url = "\xFF.jpg"; },
         "screenShotPath: text is not valid UTF-8"},
        {"send list",
         [&](TrelkData& r) {
             // These three bytes would encode U+D800, a surrogate, which UTF-8 does not allow. The
             // other bad texts are a lone lead byte, 0xC3, and 0xFF, which occurs nowhere in
             // UTF-8.
             r.SendToUsers = std::vector<NullableString>{"a", "\xED\xA0\x80"};
         },
         "sendToUsers[1]: text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps one spoiled value from showing up in the next.
        TrelkData record = FullRecord();
        c.breakIt(record);
        try {
            (void)ToJson(record);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const RecordError& error) {
            // The full message is compared, unlike the prefix checks in the read tests.
            EXPECT_STREQ(error.what(), c.error) << c.name;
        }
    }
}

TEST(RecordWrite, TextsAreEscapedLikeTheBackendsSerializer) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain / slash", "\"plain / slash\""},
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\""},
        {"\xC2\x85|\xE2\x80\xA8|\xE2\x80\xA9", R"("\u0085|\u2028|\u2029")"},
    };
    for (const auto& c : cases) {
        // A request with a single text field leaves only the escaping to vary; the second check
        // reads the text back and expects the original bytes, including NUL.
        SprayCollectionRequest request{c.text};
        EXPECT_EQ(ToJson(request), "{\"spray_id\":" + c.json + "}");
        EXPECT_EQ(FromJson<SprayCollectionRequest>(ToJson(request)).SprayId, c.text);
    }
}

// Fixes the key order and the defaults of each type listed. Absent optional values are written as
// null and not left out. Some defaults are easy to get wrong: an image url is "" but a charity url
// is null, a default Rotation has w at 0.0, and a sprayCount comes before the other profile keys.
TEST(RecordWrite, EveryRecordHasItsKeysInOrderWithItsDefaults) {
    const std::string zero = "{\"x\":0.0,\"y\":0.0,\"z\":0.0}";
    struct Case {
        std::string json;
        std::string expected;
    };
    const Case cases[] = {
        {ToJson(ImageData{}), R"({"url":""})"},
        {ToJson(GeoData{}), R"({"lat":0.0,"lng":0.0})"},
        {ToJson(Charity{}), R"({"id":0,"logo":null,"name":null,"url":null})"},
        {ToJson(VideoData{}),
         R"({"thumbnailPath":null,"path":null,"duration":0,"format":"mp4","width":0,"height":0})"},
        {ToJson(UserData{}), R"({"id":null,"personalStatus":null,"username":null,"level":0})"},
        {ToJson(SprayUserProfile{}),
         R"({"sprayCount":0,"id":null,"personalStatus":null,"username":null,"level":0})"},
        {ToJson(UserProfileResponse{}), R"({"profile":null,"isFollowing":false})"},
        {ToJson(NewUserProfile{}),
         R"({"socialId":null,"socialProvider":null,"username":null,"avatar":null})"},
        {ToJson(StickerTransform{}),
         "{\"Position\":" + zero +
             ",\"Rotation\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":0.0},\"Scale\":" + zero + "}"},
        {ToJson(SpriteSticker{}),
         R"({"StickerTheme":null,"StickerCategory":null,"StickerTextureName":null,"StickerTransform":null,"OrderInLayer":0})"},
        {ToJson(TextSticker{}),
         R"({"Text":null,"TextFontName":null,"TextColor":{"r":1.0,"g":1.0,"b":1.0,"a":1.0},"StickerTransform":null,"OrderInLayer":0})"},
        {ToJson(ImportedImageSticker{}),
         R"({"UserPicture":null,"StickerTransform":null,"OrderInLayer":0})"},
        {ToJson(TemplateSticker{}),
         R"({"RuntimeKey":null,"StickerTransform":null,"OrderInLayer":0})"},
        {ToJson(CustomData{}), R"({"AddressablePrefabs":null})"},
        {ToJson(TrelkDetailData{}), R"({"spray":null,"is_collected":false,"collection_count":0})"},
        {ToJson(PaginatedSprayData{}), R"({"sprays":null,"nextPageIdx":null})"},
        {ToJson(SprayCollectionRequest{"42"}), R"({"spray_id":"42"})"},
        {ToJson(DonateCreateForm{"42", 7}), R"({"sprayId":"42","charityId":7})"},
        {ToJson(CreateTrelkResponse{}), R"({"sprayId":null})"},
        {ToJson(EmptyWebResponse{}), "{}"},
        {ToJson(WebResponse<EmptyWebResponse>{}), R"({"code":0,"msg":null,"data":null})"},
        {ToJson(WebResponse<EmptyWebResponse>{204, "ok", EmptyWebResponse{}}),
         R"({"code":204,"msg":"ok","data":{}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.json, c.expected);
    }
}

TEST(RecordWrite, StickerKindsReportTheirContentType) {
    EXPECT_EQ(SpriteSticker{}.GetContentType(), TrelkContentType::Sticker);
    EXPECT_EQ(TextSticker{}.GetContentType(), TrelkContentType::Text);
    EXPECT_EQ(ImportedImageSticker{}.GetContentType(), TrelkContentType::ImportedImage);
    EXPECT_EQ(TemplateSticker{}.GetContentType(), TrelkContentType::Template);
    // Pins the number behind the enumerator, so renumbering the enum fails here.
    EXPECT_EQ(static_cast<int>(TrelkContentType::Template), 8);
}

}  // namespace
}  // namespace trelk

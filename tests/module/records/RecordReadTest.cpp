/*
 * Pins down how JSON text becomes records: which key spellings, value kinds and number ranges are
 * accepted, and what a refusal says. The backend's form, with pictures as objects, goes through
 * FromJson, while the published form, with pictures as plain texts, goes through
 * FromPublishedJson. Several tests also write a record back and compare the text, so reader and
 * writer are checked against each other. Failures surface as a RecordError that holds a key path
 * and a problem, and the tables of bad inputs compare its joined message. The golden files and
 * FullRecord come from the shared test data and have to change together.
 */
#include "module/records/BackendBodies.h"
#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"
#include "module/records/detail/TrelkDataJsonConverter.h"
#include "tests/module/records/RecordsTestData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trelk {
namespace {

using testing::FullRecord;
using testing::Golden;

// Turns a failed read into its message so that tables can compare plain strings. If the read
// succeeds, the fixed text "(no error)" comes back and fails the comparison readably. An exception
// of another type is not caught and fails the calling test.
std::string ReadError(std::string_view json) {
    try {
        (void)FromJson<TrelkData>(json);
    } catch (const RecordError& error) {
        return error.what();
    }
    return "(no error)";
}

// The input golden holds pictures as objects, while both output goldens are in the published form,
// so the text written differs from the text read even though the record in between equals
// FullRecord.
TEST(RecordRead, BackendEnvelopeReadsAsTheFullRecordAndRewritesToTheGolden) {
    const auto response =
        FromJson<WebResponse<TrelkDetailData>>(Golden("full_record_backend.json"));
    EXPECT_EQ(response.Code, 200);
    EXPECT_EQ(response.Message, "OK");
    // This has to be an ASSERT: the lines below dereference both Data and the record inside it,
    // which must not happen when either is empty.
    ASSERT_TRUE(response.Data && response.Data->TrelkData);
    EXPECT_TRUE(response.Data->IsCollected);
    EXPECT_EQ(response.Data->CollectionCount, 12);

    const TrelkData& record = *response.Data->TrelkData;
    EXPECT_EQ(record, FullRecord());
    EXPECT_EQ(ToJson(record), Golden("full_record.json"));
    EXPECT_EQ(ToJson(response), Golden("full_record_envelope.json"));
}

// The plain mapping writes pictures as objects, which is the form FromJson accepts. The output of
// ToJson could not be used here, because its picture texts are refused by this reader.
TEST(RecordRead, PlainMappingRoundTripsEveryField) {
    const TrelkData record = FullRecord();
    const TrelkData back = FromJson<TrelkData>(detail::ToPlainJson(record));
    EXPECT_EQ(back, record);
    EXPECT_EQ(back.CreatedAt.Kind(), DateTimeKind::Utc);
    // The fraction uses all seven digits, so a date text that kept fewer of them would fail here.
    EXPECT_EQ(back.CreatedAt.ToParts().FractionTicks, 1'234'567);
}

// Case is ignored at each depth used here: top-level keys, members of list elements, nested
// transforms and single letters such as "X" or "LAT". The values keep their own case.
TEST(RecordRead, KeysDifferingOnlyInCaseAreMatched) {
    const auto record = FromJson<TrelkData>(R"({
        "ID": "abc", "VisibleType": 2, "CLOUDANCHORID": "ua-1",
        "Stickers": [{"stickertheme": "Summer", "stickerTRANSFORM": {"position": {"X": 1.5}}, "orderinlayer": 4}],
        "Texts": [{"text": "hi", "textcolor": {"R": 0.5, "G": 0.25, "B": 1, "A": 1}}],
        "Owner": {"ID": "u-1", "UserName": "maria"},
        "GeoPoint": {"LAT": 1.5, "Lng": -2.5}})");
    EXPECT_EQ(record.Id, "abc");
    EXPECT_EQ(record.VisibleType, 2);
    EXPECT_EQ(record.CloudAnchorId, "ua-1");
    ASSERT_EQ(record.StickersInformation->size(), 1u);
    const SpriteSticker& sticker = *record.StickersInformation->front();
    EXPECT_EQ(sticker.StickerTheme, "Summer");
    // The text gives only "X", so y and z stay 0.
    EXPECT_EQ(sticker.StickerTransform->Position, engine::Vector3(1.5f, 0, 0));
    EXPECT_EQ(sticker.OrderInLayer, 4);
    EXPECT_EQ(record.StickersTextInformation->front()->TextColor, engine::Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(record.Owner->UserId, "u-1");
    EXPECT_EQ(record.Owner->Name, "maria");
    EXPECT_EQ(record.Location, (GeoData{1.5, -2.5}));
}

// An exact spelling has no priority over one that differs in case. Both name the same field, and
// the one further along in the text overwrites the earlier, so the two lines swap the order and
// expect the last value each time.
TEST(RecordRead, LaterKeysForTheSameFieldWinInDocumentOrder) {
    EXPECT_EQ(FromJson<TrelkData>(R"({"id": "exact", "ID": "later"})").Id, "later");
    EXPECT_EQ(FromJson<TrelkData>(R"({"ID": "earlier", "id": "exact"})").Id, "exact");
}

// Unknown keys appear at the top level, in a list element, inside Position and in charity, holding
// numbers, nested objects, arrays and null. Known keys placed after them are still read, which
// shows that a skip consumes exactly one whole value however deep it goes.
TEST(RecordRead, UnknownKeysAreSkippedWhateverTheyHold) {
    const auto record = FromJson<TrelkData>(R"({
        "likes": 5, "author_meta": {"deep": [1, {"x": null}], "s": "t"}, "id": "x",
        "stickers": [{"StickerTheme": "a", "legacyId": [true], "StickerTransform": {"Position": {"x": 1, "extra": "?"}}}],
        "charity": {"id": 3, "iban": "DE00"}})");
    EXPECT_EQ(record.Id, "x");
    EXPECT_EQ(record.StickersInformation->front()->StickerTheme, "a");
    EXPECT_EQ(record.StickersInformation->front()->StickerTransform->Position.x, 1.0f);
    EXPECT_EQ(record.Charity->Id, 3);
}

// A default survives at each level: an empty document equals a default record, and an empty object
// inside a list or under a key still gives an element with its own defaults, such as white text or
// the "mp4" format.
TEST(RecordRead, MissingKeysKeepTheDefaults) {
    EXPECT_EQ(FromJson<TrelkData>("{}"), TrelkData{});
    const auto record =
        FromJson<TrelkData>(R"({"texts": [{}], "previewVideo": {}, "stickers": []})");
    const TextSticker& text = *record.StickersTextInformation->front();
    EXPECT_EQ(text.TextColor, engine::Color::White());
    EXPECT_EQ(text.StickerTransform, std::nullopt);
    EXPECT_EQ(text.Text, std::nullopt);
    EXPECT_EQ(record.Video->Format, "mp4");
    // An empty array is not the same as an absent key: "stickers": [] gives a list with no
    // elements, while the absent list of imported images stays nullopt.
    EXPECT_TRUE(record.StickersInformation->empty());
    EXPECT_EQ(record.ImportedImages, std::nullopt);
    EXPECT_EQ(record.Orientation, engine::Vector3(0, 0, 1));
    EXPECT_EQ(record.Id, "");
    EXPECT_EQ(record.Description, "");
}

// The value of customContent is a text that itself holds JSON. These seven inputs go from no key
// at all, through null, blank text and an embedded null, to an object whose list is null, and they
// all end as a default CustomData.
TEST(RecordRead, AbsentNullOrEmptyCustomContentGivesANewEmptyOne) {
    const char* const texts[] = {
        R"({})",
        R"({"customContent": null})",
        R"({"customContent": ""})",
        R"({"customContent": "  \n"})",
        R"({"customContent": "null"})",
        R"({"customContent": "{}"})",
        R"({"customContent": "{\"AddressablePrefabs\":null}"})",
    };
    for (const char* text : texts) {
        const auto record = FromJson<TrelkData>(text);
        EXPECT_EQ(record.CustomContent, CustomData{}) << text;
        // The writer puts out the embedded object with a null list in each case, so an input of
        // null or "" does not come back as it was.
        EXPECT_THAT(ToJson(record),
                    ::testing::HasSubstr(R"("customContent":"{\"AddressablePrefabs\":null}")"))
            << text;
    }
}

// The text is decoded twice: the outer parse removes the backslashes, and the result is then
// parsed as JSON of its own. The second list element is {}, which yields a sticker with a null
// RuntimeKey rather than being dropped.
TEST(RecordRead, CustomContentIsParsedFromItsEmbeddedText) {
    const auto record = FromJson<TrelkData>(
        R"({"customContent": "{\"AddressablePrefabs\":[{\"RuntimeKey\":\"Templates/Balloon\",\"OrderInLayer\":2,)"
        R"(\"StickerTransform\":{\"Position\":{\"x\":1.0,\"y\":0.0,\"z\":-2.0}}},{}]}"})");
    const auto& stickers = *record.CustomContent.TemplateStickers;
    ASSERT_EQ(stickers.size(), 2u);
    EXPECT_EQ(stickers[0]->RuntimeKey.AsString(), "Templates/Balloon");
    EXPECT_EQ(stickers[0]->OrderInLayer, 2);
    EXPECT_EQ(stickers[0]->StickerTransform->Position, engine::Vector3(1, 0, -2));
    EXPECT_TRUE(stickers[1]->RuntimeKey.IsNull());
    // An embedded empty array stays an empty list and is not turned into nullopt, unlike the null
    // list in the test above.
    EXPECT_EQ(FromJson<TrelkData>(R"({"customContent": "{\"AddressablePrefabs\":[]}"})")
                  .CustomContent.TemplateStickers,
              std::vector<Shared<TemplateSticker>>{});
}

// Bad embedded text is not replaced by an empty default; it fails the read. The key path runs on
// from customContent into the embedded object as if it were nested directly. Parser positions
// count from the start of the embedded text: for "{" the error is at column 2, although that brace
// stands much further along in the outer document.
TEST(RecordRead, MalformedCustomContentFailsTheWholeRecord) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"customContent": "{"})",
         "customContent: embedded text is not valid JSON: parse error at line 1, column 2"},
        {R"({"customContent": "{\"AddressablePrefabs\":[]} x"})",
         "customContent: embedded text is not valid JSON"},
        {R"({"customContent": "[1]"})", "customContent: expected an object, got an array"},
        {R"({"customContent": 5})",
         "customContent: expected a text holding JSON, or null, got an integer"},
        {R"({"customContent": {"AddressablePrefabs": null}})",
         "customContent: expected a text holding JSON"},
        {R"({"customContent": "{\"AddressablePrefabs\":{}}"})",
         "customContent.AddressablePrefabs: expected an array or null, got an object"},
        {R"({"customContent": "{\"AddressablePrefabs\":[{\"OrderInLayer\":\"x\"}]}"})",
         "customContent.AddressablePrefabs[0].OrderInLayer: expected an integer, got a string"},
    };
    // Only the start is compared, because some table entries stop before the detail that follows,
    // such as the parser's own wording.
    for (const auto& c : cases) {
        EXPECT_THAT(ReadError(c.json), ::testing::StartsWith(c.error)) << c.json;
    }
}

// Each picture key goes through three inputs: a text is refused, an object gives an ImageData, and
// null gives nullopt. The text case matters most, since it is the shape that the published form
// uses for the same keys.
TEST(RecordRead, PictureKeysMustBeImageObjectsOrNull) {
    for (const char* key : {"sprayPath", "screenShotPath", "sprayContextPath"}) {
        const std::string asText = std::string("{\"") + key + "\": \"/data/cache/a.jpg\"}";
        EXPECT_EQ(ReadError(asText),
                  std::string(key) + ": expected an object or null, got a string");

        const auto asObject =
            FromJson<TrelkData>(std::string("{\"") + key + "\": {\"url\": \"https://x/a.jpg\"}}");
        const auto asNull = FromJson<TrelkData>(std::string("{\"") + key + "\": null}");
        // Picks the field that belongs to the current key. The last branch takes whatever is not
        // matched before it, so a key added to the loop needs its own branch here or it would be
        // compared with SprayContext.
        const auto picture = [&](const TrelkData& r) {
            return std::string(key) == "sprayPath"        ? r.SprayImage
                   : std::string(key) == "screenShotPath" ? r.SprayThumbnail
                                                          : r.SprayContext;
        };
        EXPECT_EQ(picture(asObject), ImageData{"https://x/a.jpg"}) << key;
        EXPECT_EQ(picture(asNull), std::nullopt) << key;
    }
    // A published record therefore does not read back as one.
    EXPECT_EQ(ReadError(Golden("new_record.json")),
              "screenShotPath: expected an object or null, got a string");
}

TEST(RecordRead, ThePublishedFormReadsOnlyWithItsOwnReader) {
    TrelkData record = FullRecord();
    // The published form writes sprayPath as "" whatever the main picture holds, so its address
    // cannot come back. Setting it to "" first makes the comparison of the whole record below
    // possible.
    record.SprayImage = ImageData{""};
    const TrelkData published = FromPublishedJson(ToJson(record));
    EXPECT_EQ(published, record);
    EXPECT_EQ(ToJson(FromPublishedJson(Golden("new_record.json"))), Golden("new_record.json"));

    // Pictures are texts or null there; the backend's objects belong to the other form. Keys
    // match as everywhere, ignoring case when nothing matches exactly.
    const TrelkData fromNull =
        FromPublishedJson(R"({"ScreenShotPath":"/a.jpg","sprayContextPath":null})");
    EXPECT_EQ(fromNull.SprayThumbnail, ImageData{"/a.jpg"});
    EXPECT_EQ(fromNull.SprayContext, std::nullopt);
    // An object is what FromJson would accept for this key, yet here it is refused just like a
    // number: the two readers do not fall back to each other's form.
    for (const char* json : {R"({"sprayPath":{"url":""}})", R"({"sprayPath":7})"}) {
        try {
            (void)FromPublishedJson(json);
            // ADD_FAILURE records the failure and lets the loop go on to the next input, whereas
            // FAIL would leave the test at once.
            ADD_FAILURE() << json;
        } catch (const RecordError& error) {
            EXPECT_EQ(error.Path(), "sprayPath");
            EXPECT_THAT(error.Problem(),
                        ::testing::StartsWith("expected a text (the published form) or null, got"));
        }
    }
    // Errors outside the picture keys also leave this reader as RecordError.
    EXPECT_THROW((void)FromPublishedJson(R"({"stickers":[{"OrderInLayer":"x"}]})"), RecordError);
}

// nlohmann's lexer stops at a NUL byte; whatever follows the value must still be refused.
TEST(RecordRead, TextAfterTheValueIsRefusedEvenPastANulByte) {
    // The explicit lengths are needed because building a string from a bare literal stops at the
    // first NUL. In the second case the 3 counts the two braces and the NUL; with no length the
    // text would be a valid "{}" and the read would succeed.
    for (const std::string& json : {std::string("{\"id\":\"x\"}\0{{{{", 14), std::string("{}\0", 3),
                                    std::string("{} \0 ", 5)}) {
        try {
            (void)FromJson<TrelkData>(json);
            ADD_FAILURE() << "accepted";
        } catch (const RecordError& error) {
            EXPECT_THAT(error.Problem(),
                        ::testing::StartsWith("invalid JSON: unexpected text after the value"));
        }
    }
    EXPECT_THAT(ReadError(std::string("{\"id\":\"a\0b\"}", 12)),
                ::testing::HasSubstr("NUL"));  // inside a string: the parser's own error
}

TEST(RecordRead, VisibleTypeTwoRoundTripsAsTwo) {
    const auto record = FromJson<TrelkData>(R"({"visibleType": 2})");
    EXPECT_EQ(record.VisibleType, 2);
    // The comma in the pattern keeps it from matching a longer number such as 20.
    EXPECT_THAT(ToJson(record), ::testing::HasSubstr(R"("visibleType":2,)"));
    EXPECT_EQ(FromJson<TrelkData>(detail::ToPlainJson(record)).VisibleType, 2);
}

TEST(RecordRead, ColoursRoundTripAsFourNumbersBetweenZeroAndOne) {
    TextSticker text;
    text.TextColor = {0.2f, 0.4f, 0.6f, 0.8f};
    const std::string json = ToJson(text);
    EXPECT_THAT(json, ::testing::HasSubstr(R"("TextColor":{"r":0.2,"g":0.4,"b":0.6,"a":0.8})"));
    EXPECT_EQ(FromJson<TextSticker>(json).TextColor, text.TextColor);
    EXPECT_THAT(ToJson(TextSticker{}),
                ::testing::HasSubstr(R"("TextColor":{"r":1.0,"g":1.0,"b":1.0,"a":1.0})"));
    // A colour object is read as a new value: a missing component is 0.
    EXPECT_EQ(FromJson<TextSticker>(R"({"TextColor": {"r": 1, "g": 0.5}})").TextColor,
              engine::Color(1, 0.5f, 0, 0));
}

// Covers the ends of the float and double ranges in both directions: read, published text, and a
// second read from the plain mapping.
TEST(RecordRead, NegativeZeroAndLargeFloatsSurvive) {
    const auto record = FromJson<TrelkData>(
        R"({"height": -0.0, "orientation": {"x": 3.4028235E+38, "y": -1.0E+20, "z": 1e-45},
            "geopoint": {"lat": 1.7976931348623157e308, "lng": -0.0}, "extents": [{"x": 16777217, "y": 0, "z": 1}]})");
    // Signbit is needed because -0.0 == 0.0 holds, so an equality check would pass even if the
    // sign were lost.
    EXPECT_TRUE(std::signbit(record.Height));
    EXPECT_EQ(record.Orientation.x, std::numeric_limits<float>::max());
    EXPECT_EQ(record.Orientation.y, -1e20f);
    // 1e-45 is not exactly representable; the nearest float is the smallest subnormal, about
    // 1.4e-45. It is written as 1.0E-45 below, which still reads back to the same value.
    EXPECT_EQ(record.Orientation.z, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(record.Location->Latitude, std::numeric_limits<double>::max());
    EXPECT_TRUE(std::signbit(record.Location->Longitude));
    // 16777217 is 2^24 + 1, one past the range where a float holds every integer. It lies halfway
    // between 16777216 and 16777218 and rounds to the even neighbour, so this loss of precision is
    // accepted, not reported.
    EXPECT_EQ((*record.Extents)[0].x, 16777216.0f);

    const std::string json = ToJson(record);
    EXPECT_THAT(json, ::testing::HasSubstr(R"("height":-0.0,)"));
    EXPECT_THAT(json, ::testing::HasSubstr(
                          R"("orientation":{"x":3.4028235E+38,"y":-1.0E+20,"z":1.0E-45})"));
    EXPECT_THAT(json,
                ::testing::HasSubstr(R"("geopoint":{"lat":1.7976931348623157E+308,"lng":-0.0})"));
    EXPECT_EQ(FromJson<TrelkData>(detail::ToPlainJson(record)), record);
}

// A path joins keys with dots and gives list positions from 0 in brackets. It keeps the spelling
// of the input, so "Stickers" and "rotation" appear as typed. When the top-level value itself is
// wrong there is no path, and the message starts with the problem.
TEST(RecordRead, WrongValuesFailWithTheirKeyPath) {
    struct Case {
        const char* json;
        const char* error;
    };
    // The number cases sit just past a limit or change the message. 2147483648 is one above the
    // largest 32-bit integer and is still reported as an integer, but 99999999999999999999 does
    // not fit 64 bits either, so it arrives as a floating value and reads 1.0E+20. Likewise 1e39
    // is a valid double that is too large for a float and fails at its field, while 1e400
    // overflows double and fails as invalid JSON, with no path.
    const Case cases[] = {
        {R"({"stickers":[{},{},{"StickerTransform":{"Position":{"x":"1"}}}]})",
         "stickers[2].StickerTransform.Position.x: expected a number, got a string"},
        {R"({"Stickers":[{"StickerTransform":{"rotation":{"w":null}}}]})",
         "Stickers[0].StickerTransform.rotation.w: expected a number, got null"},
        {R"({"stickers":[null]})", "stickers[0]: expected an object, got null"},
        {R"({"stickers":{}})", "stickers: expected an array or null, got an object"},
        {R"({"texts":[{"TextColor":[1,1,1,1]}]})",
         "texts[0].TextColor: expected an object, got an array"},
        {R"({"userPictures":[{"UserPicture":"a.png"}]})",
         "userPictures[0].UserPicture: expected an object or null, got a string"},
        {R"({"height":1e39})", "height: number 1.0E+39 is out of the range of a 32-bit float"},
        {R"({"height":null})", "height: expected a number, got null"},
        {R"({"status":2147483648})", "status: integer 2147483648 is out of the 32-bit range"},
        {R"({"status":-2147483649})", "status: integer -2147483649 is out of the 32-bit range"},
        {R"({"visibleType":1.0})",
         "visibleType: expected an integer, got 1.0, a whole number written with a fraction or an "
         "exponent"},
        {R"({"status":1e2})",
         "status: expected an integer, got 100.0, a whole number written with a fraction or an "
         "exponent"},
        {R"({"status":99999999999999999999})",
         "status: number 1.0E+20 is out of the 32-bit integer range"},
        {R"({"status":-3e9})", "status: number -3000000000.0 is out of the 32-bit integer range"},
        {R"({"status":0.5})", "status: expected an integer, got a number with a fraction"},
        {R"({"isCollaborate":"true"})", "isCollaborate: expected true or false, got a string"},
        {R"({"isCollaborate":1})", "isCollaborate: expected true or false, got an integer"},
        {R"({"createdAt":"yesterday"})",
         "createdAt: \"yesterday\" is not an ISO 8601 date and time"},
        {R"({"createdAt":null})", "createdAt: expected a date and time text, got null"},
        {R"({"id":1.5})", "id: expected a string or null, got a number with a fraction"},
        {R"({"title":{}})", "title: expected a string or null, got an object"},
        {R"({"owner":[]})", "owner: expected an object or null, got an array"},
        {R"({"extents":[null]})", "extents[0]: expected an object, got null"},
        {R"({"sendToUsers":["a",false]})", "sendToUsers[1]: expected a string or null, got false"},
        {R"({"charity":{"id":"7"}})", "charity.id: expected an integer, got a string"},
        {R"({"previewVideo":{"duration":8.5}})",
         "previewVideo.duration: expected an integer, got a number with a fraction"},
        {"[]", "expected an object, got an array"},
        {"null", "expected an object, got null"},
        {"", "invalid JSON: "},
        {"{\"id\":", "invalid JSON: parse error at line 1, column 7"},
        {"{} {}", "invalid JSON: "},
        {R"({"height":1e400})", "invalid JSON: number overflow"},
        {"{\"id\":\"\xC3\"}", "invalid JSON: "},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(ReadError(c.json), ::testing::StartsWith(c.error)) << c.json;
    }
}

// The joined message is covered by the table above; this checks that callers can get at the key
// path and the problem without splitting a string.
TEST(RecordRead, ErrorsCarryPathAndProblemApart) {
    try {
        (void)FromJson<TrelkData>(R"({"stickers":[{},{"OrderInLayer":true}]})");
        FAIL() << "no error";
    } catch (const RecordError& error) {
        EXPECT_EQ(error.Path(), "stickers[1].OrderInLayer");
        EXPECT_EQ(error.Problem(), "expected an integer, got true");
    }
}

// The id and title in the failing text are valid and come before the bad sticker. Writing them
// straight into the caller's record would leave it half changed, so the comparison with FullRecord
// proves that nothing is applied until the whole text has been read.
TEST(RecordRead, AFailedReadLeavesTheCallersRecordUntouched) {
    TrelkData record = FullRecord();
    EXPECT_THROW(
        ReadJsonInto(R"({"id":"new","title":"changed","stickers":[{"OrderInLayer":"x"}]})", record),
        RecordError);
    EXPECT_EQ(record, FullRecord());
    ReadJsonInto(R"({"id":"new"})", record);
    EXPECT_EQ(record.Id, "new");
    // A successful read replaces the record as a whole and does not merge: the title of FullRecord
    // is gone because the new text has none.
    EXPECT_EQ(record.Title, std::nullopt);
}

// Text fields take an integer and keep its digits. 18446744073709551615 is 2^64 - 1, which fits
// neither a signed 64-bit integer nor, exactly, a double, so a detour through either would change
// it. A null in the list stays a nullopt element. Numbers with a fraction are refused, as the
// table of wrong values shows for id.
TEST(RecordRead, IntegerIdsAreKeptAsTheirDigits) {
    const auto record = FromJson<TrelkData>(
        R"({"id": 42, "owner": {"id": 18446744073709551615}, "sendToUsers": [7, null]})");
    EXPECT_EQ(record.Id, "42");
    EXPECT_EQ(record.Owner->UserId, "18446744073709551615");
    EXPECT_EQ(record.SendToUsers, (std::vector<NullableString>{"7", std::nullopt}));
}

TEST(RecordRead, RuntimeKeyKeepsWhateverValueItWas) {
    struct Case {
        const char* json;
        const char* written;
    };
    const Case cases[] = {
        {R"("Templates/Balloon")", R"("Templates/Balloon")"},
        {R"("caf\u00e9 \/")", "\"caf\xC3\xA9 /\""},
        {"42", "42"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.5", "1.5"},
        {"1.0", "1.0"},
        {"1e2", "100.0"},
        {"true", "true"},
        {"null", "null"},
        {R"({ "b": 1, "a": [true, null, {"k": "v"}] })", R"({"b":1,"a":[true,null,{"k":"v"}]})"},
        {"[]", "[]"},
    };
    for (const auto& c : cases) {
        const auto sticker =
            FromJson<TemplateSticker>(std::string("{\"RuntimeKey\":") + c.json + "}");
        EXPECT_EQ(sticker.RuntimeKey.Text(), c.written) << c.json;
        EXPECT_EQ(ToJson(sticker), std::string("{\"RuntimeKey\":") + c.written +
                                       ",\"StickerTransform\":null,\"OrderInLayer\":0}");
    }
    EXPECT_EQ(JsonValue::FromString("Templates/Cube").Text(), "\"Templates/Cube\"");
    EXPECT_EQ(JsonValue::Parse(" [1, 2.50] ").Text(), "[1,2.5]");
    // AsString gives a value only for a JSON text; an object yields nullopt instead of its
    // serialized form.
    EXPECT_EQ(JsonValue::Parse("{}").AsString(), std::nullopt);
    EXPECT_THROW((void)JsonValue::Parse("{"), RecordError);
    // 0xC3 opens a two-byte UTF-8 sequence and stands alone here, so the text is refused when the
    // value is made, not later when it is written.
    EXPECT_THROW((void)JsonValue::FromString("\xC3"), RecordError);
}

// The depth limit also holds for values under unknown keys, which are skipped but still have to be
// walked. The path is empty because the text as a whole is rejected as invalid JSON, not one field
// of it.
TEST(RecordRead, DeeplyNestedTextsAreRefusedNotOverflowingTheStack) {
    // Builds an array within an array: nested(2) gives "[[]]".
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    for (const std::string& json : {"{\"RuntimeKey\":" + nested(100'000) + "}",
                                    "{\"unknown\":" + nested(300) + ",\"id\":\"x\"}"}) {
        try {
            (void)FromJson<TemplateSticker>(json);
            ADD_FAILURE() << "no error";
        } catch (const RecordError& error) {
            EXPECT_EQ(error.Path(), "");
            EXPECT_EQ(error.Problem(), "invalid JSON: values nested deeper than 256 levels");
        }
    }
    // Up to the limit, free-form values nest as deep as they like.
    const auto sticker = FromJson<TemplateSticker>("{\"RuntimeKey\":" + nested(250) + "}");
    // The 250 arrays and the object around them make 251 levels, within the limit of 256.
    EXPECT_EQ(sticker.RuntimeKey.Text(), nested(250));
}

// The repeated key keeps its first place but takes its last value, so "a" is still written before
// "b", now with 3.
TEST(RecordRead, DuplicateKeysInAFreeFormValueCollapseToTheLastValue) {
    const auto sticker = FromJson<TemplateSticker>(R"({"RuntimeKey":{"a":1,"b":2,"a":3}})");
    EXPECT_EQ(sticker.RuntimeKey.Text(), R"({"a":3,"b":2})");
}

// In an envelope, "data": {} and "data": null differ: the first gives an empty body that is
// present, the second nullopt. A code such as 404 is plain data to the reader and raises no error.
TEST(RecordRead, EnvelopesAndBodiesRead) {
    const auto empty =
        FromJson<WebResponse<EmptyWebResponse>>(R"({"code":200,"msg":"ok","data":{}})");
    EXPECT_EQ(empty, (WebResponse<EmptyWebResponse>{200, "ok", EmptyWebResponse{}}));
    const auto noData =
        FromJson<WebResponse<TrelkDetailData>>(R"({"code":404,"msg":null,"data":null})");
    EXPECT_EQ(noData.Code, 404);
    EXPECT_EQ(noData.Data, std::nullopt);
    const auto profile = FromJson<UserProfileResponse>(
        R"({"profile":{"sprayCount":3,"id":"u","username":"n","level":2},"isFollowing":true})");
    EXPECT_EQ(profile.Profile->SprayCount, 3);
    EXPECT_EQ(profile.Profile->Name, "n");
    EXPECT_TRUE(profile.IsFollowing);
    const auto page =
        FromJson<PaginatedSprayData>(R"({"sprays":[{"id":"a"},{"id":"b"}],"nextPageIdx":"3"})");
    // at() throws when the list is too short, so a lost element fails the test instead of reading
    // past the end.
    EXPECT_EQ(page.Sprays->at(1).Id, "b");
    EXPECT_EQ(FromJson<DonateCreateForm>(R"({"sprayId":"42","charityId":7})"),
              (DonateCreateForm{"42", 7}));
}

}  // namespace
}  // namespace trelk

// The records' JSON mapping: one table of fields per record drives both directions, so key
// names and order cannot drift apart between writing and reading.
#include "module/records/RecordJson.h"

#include "module/records/BackendBodies.h"
#include "module/records/RecordError.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"
#include "module/records/detail/JsonNumbers.h"
#include "module/records/detail/JsonOut.h"
#include "module/records/detail/JsonParse.h"
#include "module/records/detail/TrelkDataJsonConverter.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>

namespace trelk::detail {

namespace {

// Readers and writers of single values. All are declared before the field tables so that the
// tables' templates find them.

void WriteValue(JsonOut& out, bool value);
void WriteValue(JsonOut& out, std::int32_t value);
void WriteValue(JsonOut& out, float value);
void WriteValue(JsonOut& out, double value);
// NullableString is std::optional<std::string>, so the optional<T> template below fits it too;
// this overload wins because a non-template is preferred when both match equally well.
void WriteValue(JsonOut& out, const NullableString& value);
void WriteValue(JsonOut& out, const engine::Vector3& value);
void WriteValue(JsonOut& out, const engine::Quaternion& value);
void WriteValue(JsonOut& out, const engine::Color& value);
void WriteValue(JsonOut& out, const DateTime& value);
void WriteValue(JsonOut& out, const JsonValue& value);
void WriteValue(JsonOut& out, const TrelkData& value);
template <class T>
void WriteValue(JsonOut& out, const std::optional<T>& value);
template <class T>
void WriteValue(JsonOut& out, const std::vector<T>& value);
template <class T>
void WriteValue(JsonOut& out, const Shared<T>& value);
// Fallback for records. The more specific overloads win for the types they name; any other type
// lands here and needs a Schema specialisation, or the build fails.
template <class R>
void WriteValue(JsonOut& out, const R& record);

void ReadValue(const Json& json, bool& value);
void ReadValue(const Json& json, std::int32_t& value);
void ReadValue(const Json& json, float& value);
void ReadValue(const Json& json, double& value);
// Without this overload the optional<T> template would take the value and end up looking for a
// Schema of std::string, which does not exist.
void ReadValue(const Json& json, NullableString& value);
void ReadValue(const Json& json, engine::Vector3& value);
void ReadValue(const Json& json, engine::Quaternion& value);
void ReadValue(const Json& json, engine::Color& value);
void ReadValue(const Json& json, DateTime& value);
void ReadValue(const Json& json, JsonValue& value);
template <class T>
void ReadValue(const Json& json, std::optional<T>& value);
template <class T>
void ReadValue(const Json& json, std::vector<T>& value);
template <class T>
void ReadValue(const Json& json, Shared<T>& value);
template <class R>
void ReadValue(const Json& json, R& record);

// One key of a record: how to write its value and how to read it into the record.
template <class R>
struct Field {
    // The spelling used when writing. Reading also accepts it in another letter case, see
    // FindField.
    std::string_view Key;
    // Plain function pointers let one Field<R> type cover members of different types, so a table
    // can be a constexpr array. Neither function adds its own key to an error; the loops over the
    // fields do that.
    void (*Write)(JsonOut&, const R&);
    void (*Read)(const Json&, R&);
};

// The member pointer is a template argument rather than a function parameter, so the two lambdas
// capture nothing and convert to the function pointers Field holds. The member's type then selects
// the WriteValue and ReadValue overloads.
template <class R, auto Member>
constexpr Field<R> MemberField(std::string_view key) {
    return {key, [](JsonOut& out, const R& r) { WriteValue(out, r.*Member); },
            [](const Json& json, R& r) { ReadValue(json, r.*Member); }};
}

// Exact key first; else the first field (in declared order) whose key differs only in case.
template <class R>
const Field<R>* FindField(std::span<const Field<R>> fields, std::string_view key) {
    // The exact pass covers the whole table before case is ignored. Merged into one loop, an
    // earlier field differing only in case could take a key that a later field spells exactly.
    for (const auto& field : fields) {
        if (field.Key == key) {
            return &field;
        }
    }
    for (const auto& field : fields) {
        if (EqualsIgnoringCase(field.Key, key)) {
            return &field;
        }
    }
    return nullptr;
}

// Declared without a body: each record type supplies a specialisation whose Fields array gives its
// keys in the order they are written.
template <class R>
struct Schema;

// Writes the fields in table order, with no key left out for a null value. When a field fails, the
// text written so far stays in `out`, so the output is usable only if no error is thrown.
template <class R>
void WriteObject(JsonOut& out, const R& record) {
    out.Put('{');
    // Commas go before every field but the first, so an empty table gives {} without a special
    // case.
    bool first = true;
    for (const auto& field : Schema<R>::Fields) {
        if (!first) {
            out.Put(',');
        }
        first = false;
        out.Key(field.Key);
        try {
            field.Write(out, record);
        } catch (FieldError& error) {
            // Each level adds its own key while the same error object travels outwards, so the
            // path grows from the leaf. A bad x in a sticker's position becomes "x", then
            // "Position.x", then "StickerTransform.Position.x".
            error.PrependKey(field.Key);
            throw;
        }
    }
    out.Put('}');
}

// `read(field, value, record)` reads one member that a field claims.
template <class R, class ReadField>
void ReadObjectWith(const Json& json, R& record, ReadField&& read) {
    // JSON null is refused here as well; a nullable record is handled by the optional<T> reader
    // before it gets this far.
    if (!json.is_object()) {
        ThrowExpected("an object", json);
    }
    const std::span<const Field<R>> fields(Schema<R>::Fields);
    // The loop follows the document, not the table, so a field whose key is absent keeps the value
    // the record came in with. If two keys match one field, such as "url" and "URL" for a Charity,
    // the one visited later overwrites the other.
    for (auto it = json.begin(); it != json.end(); ++it) {
        const Field<R>* field = FindField(fields, it.key());
        if (field == nullptr) {
            // Unknown keys are ignored, so extra members in the document do not make the read
            // fail.
            continue;
        }
        try {
            read(*field, it.value(), record);
        } catch (FieldError& error) {
            // The path uses the key as the document spells it, which can differ in case from the
            // table's spelling.
            error.PrependKey(it.key());
            throw;
        }
    }
}

// The ordinary reading, where each field's own Read function does the work; ReadPublishedTop
// passes a different callback to the same loop.
template <class R>
void ReadObject(const Json& json, R& record) {
    ReadObjectWith(json, record,
                   [](const Field<R>& field, const Json& value, R& r) { field.Read(value, r); });
}

// ---- the field tables, leaves first ----

template <>
struct Schema<ImageData> {
    // Through this table a picture is an object with a "url" member. The published form of a
    // TrelkData holds the bare address instead and is read by ReadPublishedPicture.
    static constexpr std::array Fields{MemberField<ImageData, &ImageData::Url>("url")};
};

template <>
struct Schema<GeoData> {
    static constexpr std::array Fields{MemberField<GeoData, &GeoData::Latitude>("lat"),
                                       MemberField<GeoData, &GeoData::Longitude>("lng")};
};

template <>
struct Schema<Charity> {
    static constexpr std::array Fields{
        MemberField<Charity, &Charity::Id>("id"), MemberField<Charity, &Charity::Logo>("logo"),
        MemberField<Charity, &Charity::Name>("name"), MemberField<Charity, &Charity::URL>("url")};
};

template <>
struct Schema<VideoData> {
    // The keys are independent of the member names: VideoUrl is stored under "path". Renaming a
    // member leaves the JSON as it was, while changing a key string changes what is written and
    // recognised.
    static constexpr std::array Fields{
        MemberField<VideoData, &VideoData::ThumbnailUrl>("thumbnailPath"),
        MemberField<VideoData, &VideoData::VideoUrl>("path"),
        MemberField<VideoData, &VideoData::Duration>("duration"),
        MemberField<VideoData, &VideoData::Format>("format"),
        MemberField<VideoData, &VideoData::Width>("width"),
        MemberField<VideoData, &VideoData::Height>("height")};
};

template <>
struct Schema<UserData> {
    static constexpr std::array Fields{
        MemberField<UserData, &UserData::UserId>("id"),
        MemberField<UserData, &UserData::PersonalStatus>("personalStatus"),
        MemberField<UserData, &UserData::Name>("username"),
        MemberField<UserData, &UserData::Level>("level")};
};

template <>
struct Schema<SprayUserProfile> {
    using R = SprayUserProfile;
    // Shares four keys with the UserData table but none of its entries, so a key changed in one
    // table stays unchanged in the other.
    static constexpr std::array Fields{
        MemberField<R, &R::SprayCount>("sprayCount"), MemberField<R, &R::UserId>("id"),
        MemberField<R, &R::PersonalStatus>("personalStatus"), MemberField<R, &R::Name>("username"),
        MemberField<R, &R::Level>("level")};
};

template <>
struct Schema<UserProfileResponse> {
    using R = UserProfileResponse;
    static constexpr std::array Fields{MemberField<R, &R::Profile>("profile"),
                                       MemberField<R, &R::IsFollowing>("isFollowing")};
};

template <>
struct Schema<NewUserProfile> {
    using R = NewUserProfile;
    static constexpr std::array Fields{MemberField<R, &R::SocialId>("socialId"),
                                       MemberField<R, &R::SocialProvider>("socialProvider"),
                                       MemberField<R, &R::Name>("username"),
                                       MemberField<R, &R::AvatarUrl>("avatar")};
};

template <>
struct Schema<StickerTransform> {
    using R = StickerTransform;
    // These keys are written capitalised, but FindField accepts "position" for "Position" when
    // reading.
    static constexpr std::array Fields{MemberField<R, &R::Position>("Position"),
                                       MemberField<R, &R::Rotation>("Rotation"),
                                       MemberField<R, &R::Scale>("Scale")};
};

template <>
struct Schema<SpriteSticker> {
    using R = SpriteSticker;
    static constexpr std::array Fields{MemberField<R, &R::StickerTheme>("StickerTheme"),
                                       MemberField<R, &R::StickerCategory>("StickerCategory"),
                                       MemberField<R, &R::StickerTextureName>("StickerTextureName"),
                                       MemberField<R, &R::StickerTransform>("StickerTransform"),
                                       MemberField<R, &R::OrderInLayer>("OrderInLayer")};
};

template <>
struct Schema<TextSticker> {
    using R = TextSticker;
    static constexpr std::array Fields{MemberField<R, &R::Text>("Text"),
                                       MemberField<R, &R::TextFontName>("TextFontName"),
                                       MemberField<R, &R::TextColor>("TextColor"),
                                       MemberField<R, &R::StickerTransform>("StickerTransform"),
                                       MemberField<R, &R::OrderInLayer>("OrderInLayer")};
};

template <>
struct Schema<ImportedImageSticker> {
    using R = ImportedImageSticker;
    static constexpr std::array Fields{MemberField<R, &R::UserPicture>("UserPicture"),
                                       MemberField<R, &R::StickerTransform>("StickerTransform"),
                                       MemberField<R, &R::OrderInLayer>("OrderInLayer")};
};

template <>
struct Schema<TemplateSticker> {
    using R = TemplateSticker;
    // RuntimeKey is a JsonValue, so whatever kind of JSON it holds is copied out as it stands
    // rather than converted to a text.
    static constexpr std::array Fields{MemberField<R, &R::RuntimeKey>("RuntimeKey"),
                                       MemberField<R, &R::StickerTransform>("StickerTransform"),
                                       MemberField<R, &R::OrderInLayer>("OrderInLayer")};
};

template <>
struct Schema<CustomData> {
    static constexpr std::array Fields{
        MemberField<CustomData, &CustomData::TemplateStickers>("AddressablePrefabs")};
};

// Uses a JsonOut of its own, because the content has to be a finished JSON text before it can be
// quoted as a string in the outer record. An error inside it still passes through the outer loop,
// which puts "customContent" in front of its path.
std::string CustomDataText(const CustomData& content) {
    JsonOut inner;
    WriteObject(inner, content);
    return std::move(inner.Text());
}

// The content is written as a JSON string holding JSON, not as a nested object. An empty sticker
// list gives the inner text {"AddressablePrefabs":[]}, whose quotes are then escaped within the
// outer string.
void WriteCustomContent(JsonOut& out, const TrelkData& record) {
    // The embedded text is this writer's own output, so it is always valid UTF-8.
    out.String(CustomDataText(record.CustomContent));
}

// Null, "", blank text and the text "null" all mean "no template stickers": a new empty
// CustomData, never an absent one that a later reader would trip over.
void ReadCustomContent(const Json& json, TrelkData& record) {
    if (json.is_null()) {
        record.CustomContent = CustomData{};
        return;
    }
    if (!json.is_string()) {
        ThrowExpected("a text holding JSON, or null", json);
    }
    const auto& text = json.get_ref<const std::string&>();
    // Blank text is caught before parsing, since it is not a JSON document and would fail there.
    if (IsBlank(text)) {
        record.CustomContent = CustomData{};
        return;
    }
    const Json inner = ParseEmbedded(text);
    // Read into a local and moved over at the end: old stickers are not mixed with new ones, and a
    // failed read leaves the record's previous content in place.
    CustomData content;
    // The text "null" parses to JSON null, which ReadObject would refuse; skipping it leaves the
    // new, empty content.
    if (!inner.is_null()) {
        ReadObject(inner, content);
    }
    record.CustomContent = std::move(content);
}

template <>
struct Schema<TrelkData> {
    using R = TrelkData;
    // The order here is the order WriteObject writes. customContent names its own pair of
    // functions because its JSON form is a text. The three picture keys appear as ordinary picture
    // objects in this table, but TrelkDataJsonConverter::Write leaves them out of its loop by
    // comparing key strings, so a picture key renamed here must be renamed in the constants below
    // too.
    static constexpr std::array Fields{
        MemberField<R, &R::Id>("id"),
        MemberField<R, &R::StickersInformation>("stickers"),
        MemberField<R, &R::StickersTextInformation>("texts"),
        MemberField<R, &R::ImportedImages>("userPictures"),
        Field<R>{"customContent", &WriteCustomContent, &ReadCustomContent},
        MemberField<R, &R::Owner>("owner"),
        MemberField<R, &R::Title>("title"),
        MemberField<R, &R::SprayImage>("sprayPath"),
        MemberField<R, &R::SprayThumbnail>("screenShotPath"),
        MemberField<R, &R::SprayContext>("sprayContextPath"),
        MemberField<R, &R::Location>("geopoint"),
        MemberField<R, &R::Orientation>("orientation"),
        MemberField<R, &R::Extents>("extents"),
        MemberField<R, &R::Height>("height"),
        MemberField<R, &R::CloudAnchorId>("cloudAnchorId"),
        MemberField<R, &R::CreatedAt>("createdAt"),
        MemberField<R, &R::UpdatedAt>("updatedAt"),
        MemberField<R, &R::Description>("comment"),
        MemberField<R, &R::Hashtags>("hashTags"),
        MemberField<R, &R::IsCollaborate>("isCollaborate"),
        MemberField<R, &R::VisibleType>("visibleType"),
        MemberField<R, &R::SendToUsers>("sendToUsers"),
        MemberField<R, &R::SendToGroups>("sendToGroups"),
        MemberField<R, &R::Status>("status"),
        MemberField<R, &R::Charity>("charity"),
        MemberField<R, &R::Video>("previewVideo"),
        MemberField<R, &R::DataVersion>("dataVersion"),
    };
};

template <>
struct Schema<TrelkDetailData> {
    using R = TrelkDetailData;
    static constexpr std::array Fields{MemberField<R, &R::TrelkData>("spray"),
                                       MemberField<R, &R::IsCollected>("is_collected"),
                                       MemberField<R, &R::CollectionCount>("collection_count")};
};

template <>
struct Schema<PaginatedSprayData> {
    using R = PaginatedSprayData;
    static constexpr std::array Fields{MemberField<R, &R::Sprays>("sprays"),
                                       MemberField<R, &R::NextPageIndex>("nextPageIdx")};
};

template <>
struct Schema<SprayCollectionRequest> {
    static constexpr std::array Fields{
        MemberField<SprayCollectionRequest, &SprayCollectionRequest::SprayId>("spray_id")};
};

template <>
struct Schema<DonateCreateForm> {
    using R = DonateCreateForm;
    static constexpr std::array Fields{MemberField<R, &R::TrelkId>("sprayId"),
                                       MemberField<R, &R::CharityId>("charityId")};
};

template <>
struct Schema<CreateTrelkResponse> {
    static constexpr std::array Fields{
        MemberField<CreateTrelkResponse, &CreateTrelkResponse::TrelkId>("sprayId")};
};

template <>
struct Schema<EmptyWebResponse> {
    // The element type and size are spelled out because they cannot be deduced from an empty list.
    // The record is written as {} and can be read from any JSON object, whose members are all
    // ignored.
    static constexpr std::array<Field<EmptyWebResponse>, 0> Fields{};
};

// One table serves every envelope. The type of Data selects the overload for "data", so the
// payload is written and read by the same rules as it would be alone.
template <class T>
struct Schema<WebResponse<T>> {
    using R = WebResponse<T>;
    static constexpr std::array Fields{MemberField<R, &R::Code>("code"),
                                       MemberField<R, &R::Message>("msg"),
                                       MemberField<R, &R::Data>("data")};
};

// The three picture keys, in the order the converter appends them.
constexpr std::string_view ThumbnailKey = "screenShotPath";
constexpr std::string_view ContextKey = "sprayContextPath";
constexpr std::string_view ImageKey = "sprayPath";

// An exact comparison is enough, since the caller passes keys from the field table and not from a
// document.
bool IsPictureKey(std::string_view key) {
    return key == ThumbnailKey || key == ContextKey || key == ImageKey;
}

// ---- single values ----

void WriteValue(JsonOut& out, bool value) {
    out.Bool(value);
}
void WriteValue(JsonOut& out, std::int32_t value) {
    out.Integer(value);
}
void WriteValue(JsonOut& out, float value) {
    out.Float(value);
}
void WriteValue(JsonOut& out, double value) {
    out.Double(value);
}

void WriteValue(JsonOut& out, const NullableString& value) {
    if (value) {
        out.String(*value);
    } else {
        out.Null();
    }
}

// N is deduced from `keys` alone, as a braced list of values takes no part in deduction. A list
// with too many values fails to compile, but a shorter one compiles and its missing components are
// written as 0.
template <std::size_t N>
void WriteComponents(JsonOut& out, const std::array<std::string_view, N>& keys,
                     const std::array<float, N>& values) {
    out.Put('{');
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            out.Put(',');
        }
        out.Key(keys[i]);
        try {
            out.Float(values[i]);
        } catch (FieldError& error) {
            error.PrependKey(keys[i]);
            throw;
        }
    }
    out.Put('}');
}

// Value types are read as new values: a missing component is 0, whatever the field held.
template <std::size_t N>
std::array<float, N> ReadComponents(const Json& json, const std::array<std::string_view, N>& keys) {
    if (!json.is_object()) {
        ThrowExpected("an object", json);
    }
    // Zero also applies where another default might be expected: a rotation given as {"x":1} ends
    // with w = 0, and a colour without "a" gets alpha 0.
    std::array<float, N> values{};
    for (auto it = json.begin(); it != json.end(); ++it) {
        // N stands for "no match yet", and both loops stop as soon as `match` is a real index. For
        // the key "Y" of a vector the exact loop leaves 3 and the second loop sets 1; for "y" the
        // exact loop sets 1 and the second loop never runs.
        std::size_t match = N;
        for (std::size_t i = 0; i < N && match == N; ++i) {
            if (keys[i] == it.key()) {
                match = i;
            }
        }
        for (std::size_t i = 0; i < N && match == N; ++i) {
            if (EqualsIgnoringCase(keys[i], it.key())) {
                match = i;
            }
        }
        if (match == N) {
            continue;
        }
        try {
            // Goes through the float reader, so each component gets the same type and range checks
            // as a single number.
            ReadValue(it.value(), values[match]);
        } catch (FieldError& error) {
            error.PrependKey(it.key());
            throw;
        }
    }
    return values;
}

// Positions matter in these arrays: the readers below take c[0], c[1] and so on in this order, and
// the writers list their values in it.
constexpr std::array<std::string_view, 3> VectorKeys{"x", "y", "z"};
constexpr std::array<std::string_view, 4> QuaternionKeys{"x", "y", "z", "w"};
constexpr std::array<std::string_view, 4> ColorKeys{"r", "g", "b", "a"};

void WriteValue(JsonOut& out, const engine::Vector3& value) {
    WriteComponents(out, VectorKeys, {value.x, value.y, value.z});
}

void WriteValue(JsonOut& out, const engine::Quaternion& value) {
    WriteComponents(out, QuaternionKeys, {value.x, value.y, value.z, value.w});
}

void WriteValue(JsonOut& out, const engine::Color& value) {
    WriteComponents(out, ColorKeys, {value.r, value.g, value.b, value.a});
}

void WriteValue(JsonOut& out, const DateTime& value) {
    out.String(value.ToIsoString());
}

// Raw adds no quotes or escapes. The value already holds complete JSON, so a string brings its own
// quotes; passing it to String would quote it twice.
void WriteValue(JsonOut& out, const JsonValue& value) {
    out.Raw(value.Text());
}

// Being a non-template, this overload beats the record fallback, so a TrelkData inside a list, an
// optional or an envelope also gets its form chosen by WriteTrelkData.
void WriteValue(JsonOut& out, const TrelkData& value) {
    WriteTrelkData(out, value);
}

// Only null is decided here; a present value goes on to the overload for T. A nullable list
// therefore passes through here first and then through the vector writer, which keeps null and []
// apart.
template <class T>
void WriteValue(JsonOut& out, const std::optional<T>& value) {
    if (value) {
        WriteValue(out, *value);
    } else {
        out.Null();
    }
}

template <class T>
void WriteValue(JsonOut& out, const std::vector<T>& values) {
    out.Put('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out.Put(',');
        }
        try {
            WriteValue(out, values[i]);
        } catch (FieldError& error) {
            // Adds the position to the path, so a fault in the third element of "stickers" is
            // reported under "stickers[2]".
            error.PrependIndex(i);
            throw;
        }
    }
    out.Put(']');
}

// Sharing leaves no trace in the JSON: the object held is written in place, as if it were a direct
// member.
template <class T>
void WriteValue(JsonOut& out, const Shared<T>& value) {
    WriteValue(out, *value);
}

template <class R>
void WriteValue(JsonOut& out, const R& record) {
    WriteObject(out, record);
}

// No conversion is made: 0, 1, "true" and null are all refused.
void ReadValue(const Json& json, bool& value) {
    if (!json.is_boolean()) {
        ThrowExpected("true or false", json);
    }
    value = json.get<bool>();
}

// Accepts only numbers the parser stored as integers and that fit in 32 bits. The field is
// assigned after the checks, so a refused number leaves it unchanged.
void ReadValue(const Json& json, std::int32_t& value) {
    constexpr auto Min = std::numeric_limits<std::int32_t>::min();
    constexpr auto Max = std::numeric_limits<std::int32_t>::max();
    if (json.is_number_float()) {
        // The parser keeps only the value, so a whole number written as 1e2 or 100.0 and an
        // integer too long for 64 bits both arrive as floats: say which fault it is.
        const double number = json.get<double>();
        // 1e2 is whole and in range, so the message blames its notation; 1e10 is whole but too
        // large and is reported as out of range. 1.5 is not whole and falls through to the plain
        // "an integer" message below.
        if (std::trunc(number) == number) {
            if (number < Min || number > Max) {
                throw FieldError("number " + FormatDouble(number) +
                                 " is out of the 32-bit integer range");
            }
            throw FieldError("expected an integer, got " + FormatDouble(number) +
                             ", a whole number written with a fraction or an exponent");
        }
    }
    if (!json.is_number_integer()) {
        ThrowExpected("an integer", json);
    }
    // The parser stores non-negative integers as unsigned, and these have to be checked before any
    // signed conversion: 18446744073709551615 read as a signed 64-bit value would turn into -1 and
    // pass the range check.
    if (json.is_number_unsigned()) {
        const auto number = json.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(Max)) {
            throw FieldError("integer " + std::to_string(number) + " is out of the 32-bit range");
        }
        value = static_cast<std::int32_t>(number);
        return;
    }
    // Parsed input gets here only with negative integers. -2147483648 is still accepted, and
    // -2147483649 is refused.
    const auto number = json.get<std::int64_t>();
    if (number < Min || number > Max) {
        throw FieldError("integer " + std::to_string(number) + " is out of the 32-bit range");
    }
    value = static_cast<std::int32_t>(number);
}

// Integers are accepted too, so 5 reads as 5.0. Precision may be lost without an error; only a
// magnitude too large for a float is refused.
void ReadValue(const Json& json, float& value) {
    if (!json.is_number()) {
        ThrowExpected("a number", json);
    }
    // Doubles from here up round to infinity as floats.
    constexpr double FloatOverflow = 3.4028235677973366e+38;
    const double number = json.get<double>();
    // The comparison includes the limit itself, because that value lies halfway between the
    // largest float and the next power of two and rounds up to infinity. 3.4028235e38 is just
    // below it and becomes the largest float, while 1e39 is refused.
    if (std::fabs(number) >= FloatOverflow) {
        throw FieldError("number " + FormatDouble(number) +
                         " is out of the range of a 32-bit float");
    }
    value = static_cast<float>(number);
}

// Integers are accepted here too; one beyond 2^53 may be rounded to the nearest double.
void ReadValue(const Json& json, double& value) {
    if (!json.is_number()) {
        ThrowExpected("a number", json);
    }
    value = json.get<double>();
}

// Backends commonly send numeric ids; an integer where text is expected is kept as its digits.
void ReadValue(const Json& json, NullableString& value) {
    if (json.is_null()) {
        value.reset();
    } else if (json.is_string()) {
        value = json.get<std::string>();
    } else if (json.is_number_unsigned()) {
        // Unsigned is tested first because is_number_integer is also true for unsigned numbers,
        // and a large id would come out negative through the signed branch. The number 42 becomes
        // "42" and is written back as a string.
        value = std::to_string(json.get<std::uint64_t>());
    } else if (json.is_number_integer()) {
        value = std::to_string(json.get<std::int64_t>());
    } else {
        // Fractions and booleans end here, and so does an integer too long for 64 bits, since the
        // parser has already turned it into a float and its digits are lost.
        ThrowExpected("a string or null", json);
    }
}

// The whole vector is replaced, and only after every component has been read, so an error leaves
// the old value untouched.
void ReadValue(const Json& json, engine::Vector3& value) {
    const auto c = ReadComponents(json, VectorKeys);
    value = {c[0], c[1], c[2]};
}

void ReadValue(const Json& json, engine::Quaternion& value) {
    const auto c = ReadComponents(json, QuaternionKeys);
    value = {c[0], c[1], c[2], c[3]};
}

void ReadValue(const Json& json, engine::Color& value) {
    const auto c = ReadComponents(json, ColorKeys);
    value = {c[0], c[1], c[2], c[3]};
}

void ReadValue(const Json& json, DateTime& value) {
    if (!json.is_string()) {
        ThrowExpected("a date and time text", json);
    }
    const auto& text = json.get_ref<const std::string&>();
    const auto parsed = DateTime::ParseIso(text);
    // The offending text is quoted in the message. Null never gets this far: it fails the string
    // test above unless an optional<T> reader has already accepted it.
    if (!parsed) {
        throw FieldError(QuoteForMessage(text) + " is not an ISO 8601 date and time");
    }
    value = *parsed;
}

// There is no test of the kind of value here, so null, numbers, arrays and objects are all passed
// on to be kept.
void ReadValue(const Json& json, JsonValue& value) {
    value = JsonValueAccess::FromJson(json);
}

template <class T>
void ReadValue(const Json& json, std::optional<T>& value) {
    if (json.is_null()) {
        value.reset();
        return;
    }
    // Starts from a new T, so members missing from the document get T's defaults rather than the
    // values the field held before.
    T read{};
    try {
        ReadValue(json, read);
    } catch (FieldError& error) {
        // An empty path means the value itself has the wrong kind, and null would have been
        // accepted in its place. With "sprayPath": 5 the path is empty and the error is marked;
        // with {"url":true} the path is already "url", the fault lies deeper, and the message
        // stays as it is.
        if (error.Path().empty()) {
            error.AllowNull();
        }
        throw;
    }
    value = std::move(read);
}

template <class T>
void ReadValue(const Json& json, std::vector<T>& values) {
    if (!json.is_array()) {
        ThrowExpected("an array", json);
    }
    // The new list replaces the old one rather than adding to it, and only once each element has
    // been read; a failure part-way leaves `values` as it was.
    std::vector<T> read;
    read.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        T element{};
        try {
            ReadValue(json[i], element);
        } catch (FieldError& error) {
            error.PrependIndex(i);
            throw;
        }
        read.push_back(std::move(element));
    }
    values = std::move(read);
}

// Reads into the object already held instead of making a new one, so members absent from the
// document keep their values, and a failed read can leave the object partly changed.
template <class T>
void ReadValue(const Json& json, Shared<T>& value) {
    ReadValue(json, *value);
}

template <class R>
void ReadValue(const Json& json, R& record) {
    ReadObject(json, record);
}

// Entry point for ToJson. It turns the layer's internal FieldError into the public RecordError
// once the path is complete, and drops the unfinished text on failure.
template <class T>
std::string WriteTop(const T& record) {
    JsonOut out;
    try {
        WriteValue(out, record);
    } catch (FieldError& error) {
        throw RecordError(error.Path(), error.Problem());
    }
    return std::move(out.Text());
}

template <class T>
T ReadTop(std::string_view text) {
    // Parsing stands outside the try block, so an error from ParseDocument reaches the caller as
    // it was thrown; only errors from reading values are translated.
    const Json json = ParseDocument(text);
    // Value-initialised, so keys absent from the document leave the record's own defaults.
    T record{};
    try {
        ReadValue(json, record);
    } catch (FieldError& error) {
        throw RecordError(error.Path(), error.Problem());
    }
    return record;
}

// A picture key of the published form: the picture's address as a text, or null for none.
void ReadPublishedPicture(const Json& json, std::optional<ImageData>& picture) {
    // Counterpart to the ImageData table for the published form: "a.png" becomes a picture whose
    // Url is "a.png", where the ordinary reader would demand {"url":"a.png"}.
    if (json.is_null()) {
        picture.reset();
        return;
    }
    if (!json.is_string()) {
        ThrowExpected("a text (the published form) or null", json);
    }
    picture = ImageData{json.get<std::string>()};
}

TrelkData ReadPublishedTop(std::string_view text) {
    const Json json = ParseDocument(text);
    TrelkData record{};
    try {
        // Uses the same loop as ordinary reading, so key matching, skipped unknown keys and error
        // paths stay the same; only the three picture fields are read differently.
        ReadObjectWith(json, record,
                       [](const Field<TrelkData>& field, const Json& value, TrelkData& r) {
                           // Compares the table's key, not the document's, so a picture key
                           // written in another letter case still takes this branch.
                           if (field.Key == ThumbnailKey) {
                               ReadPublishedPicture(value, r.SprayThumbnail);
                           } else if (field.Key == ContextKey) {
                               ReadPublishedPicture(value, r.SprayContext);
                           } else if (field.Key == ImageKey) {
                               ReadPublishedPicture(value, r.SprayImage);
                           } else {
                               field.Read(value, r);
                           }
                       });
    } catch (FieldError& error) {
        throw RecordError(error.Path(), error.Problem());
    }
    return record;
}

}  // namespace

// Writes the published form: the other fields in table order, then the three picture keys in a
// fixed order at the end, as addresses instead of objects.
void TrelkDataJsonConverter::Write(JsonOut& out, const TrelkData& record) {
    // Held until the function returns, so it covers every nested write below.
    const BusyScope busy(*this);
    out.Put('{');
    bool first = true;
    for (const auto& field : Schema<TrelkData>::Fields) {
        if (IsPictureKey(field.Key)) {
            continue;
        }
        if (!first) {
            out.Put(',');
        }
        first = false;
        out.Key(field.Key);
        try {
            field.Write(out, record);
        } catch (FieldError& error) {
            error.PrependKey(field.Key);
            throw;
        }
    }
    // A record without a picture record gets null there; the publishing flow always sets both.
    const auto appendUrl = [&](std::string_view key, const std::optional<ImageData>& picture) {
        // The comma needs no test, because the table has fields that are not pictures and at least
        // one of them has been written by now.
        out.Put(',');
        out.Key(key);
        try {
            // A missing picture and a picture whose Url is null both give null, so the two cannot
            // be told apart in the published text.
            WriteValue(out, picture ? picture->Url : NullableString{});
        } catch (FieldError& error) {
            error.PrependKey(key);
            throw;
        }
    };
    appendUrl(ThumbnailKey, record.SprayThumbnail);
    appendUrl(ContextKey, record.SprayContext);
    // The image key is written without consulting record.SprayImage.
    out.Put(',');
    out.Key(ImageKey);
    out.String("");
    out.Put('}');
}

// The one place where the form of a TrelkData is chosen, at the top level or nested: the converter
// writes it when it reports that it can, otherwise the field table does.
void WriteTrelkData(JsonOut& out, const TrelkData& record) {
    if (out.Converter().CanWrite()) {
        out.Converter().Write(out, record);
    } else {
        // Calls WriteObject directly. WriteValue would lead back to this function and recurse
        // without end.
        WriteObject(out, record);
    }
}

// Gives the form in which pictures are objects, which FromJson reads back; text from the converter
// is for FromPublishedJson instead.
std::string ToPlainJson(const TrelkData& record) {
    JsonOut out;
    // Acts on this output's own converter and has to exist before WriteTrelkData asks CanWrite. It
    // is declared after `out`, so it is destroyed first, while the converter is still there.
    const TrelkDataJsonConverter::BusyScope declined(out.Converter());
    try {
        WriteTrelkData(out, record);
    } catch (FieldError& error) {
        throw RecordError(error.Path(), error.Problem());
    }
    return std::move(out.Text());
}

}  // namespace trelk::detail

namespace trelk {

// The template bodies are in this source file, so other files can use them only for the types
// instantiated at the end.
template <class T>
std::string ToJson(const T& record) {
    return detail::WriteTop(record);
}

// Reads a TrelkData with its pictures as objects or null; a bare address under a picture key is an
// error here.
template <class T>
T FromJson(std::string_view text) {
    return detail::ReadTop<T>(text);
}

TrelkData FromPublishedJson(std::string_view text) {
    return detail::ReadPublishedTop(text);
}

// Every record type, alone and inside the response envelope.
#define TRELK_INSTANTIATE_RECORD_JSON(R)                                \
    template std::string ToJson<R>(const R&);                           \
    template R FromJson<R>(std::string_view);                           \
    template std::string ToJson<WebResponse<R>>(const WebResponse<R>&); \
    template WebResponse<R> FromJson<WebResponse<R>>(std::string_view);

// Each line creates four functions: writing and reading for the record alone and for its envelope.
// A new record type needs both a Schema above and a line here; without the line, callers in other
// files compile but fail to link.
TRELK_INSTANTIATE_RECORD_JSON(ImageData)
TRELK_INSTANTIATE_RECORD_JSON(GeoData)
TRELK_INSTANTIATE_RECORD_JSON(Charity)
TRELK_INSTANTIATE_RECORD_JSON(VideoData)
TRELK_INSTANTIATE_RECORD_JSON(UserData)
TRELK_INSTANTIATE_RECORD_JSON(SprayUserProfile)
TRELK_INSTANTIATE_RECORD_JSON(UserProfileResponse)
TRELK_INSTANTIATE_RECORD_JSON(NewUserProfile)
TRELK_INSTANTIATE_RECORD_JSON(StickerTransform)
TRELK_INSTANTIATE_RECORD_JSON(SpriteSticker)
TRELK_INSTANTIATE_RECORD_JSON(TextSticker)
TRELK_INSTANTIATE_RECORD_JSON(ImportedImageSticker)
TRELK_INSTANTIATE_RECORD_JSON(TemplateSticker)
TRELK_INSTANTIATE_RECORD_JSON(CustomData)
TRELK_INSTANTIATE_RECORD_JSON(TrelkData)
TRELK_INSTANTIATE_RECORD_JSON(TrelkDetailData)
TRELK_INSTANTIATE_RECORD_JSON(PaginatedSprayData)
TRELK_INSTANTIATE_RECORD_JSON(SprayCollectionRequest)
TRELK_INSTANTIATE_RECORD_JSON(DonateCreateForm)
TRELK_INSTANTIATE_RECORD_JSON(CreateTrelkResponse)
TRELK_INSTANTIATE_RECORD_JSON(EmptyWebResponse)

#undef TRELK_INSTANTIATE_RECORD_JSON

}  // namespace trelk

#include "module/records/detail/JsonParse.h"

#include "module/records/RecordError.h"
#include "module/records/detail/JsonNumbers.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace trelk::detail {
namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest says where.
std::string WithoutExceptionTag(const char* what) {
    std::string_view text(what);
    if (text.starts_with("[json.exception.")) {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) {
            text.remove_prefix(end + 2);
        }
    }
    return std::string(text);
}

// Builds the DOM from nlohmann's SAX events. nlohmann's own DOM builder inserts object
// members one by one into its ordered map, whose const keys make every growth deep-copy the
// members built so far: slow for big records and a stack overflow for deeply nested ones.
// Here members are collected in a movable vector and the map is made once, at its final size;
// nesting is limited; duplicate keys are all kept, in document order (readers see them in
// turn, so the last one wins, as it does for a streaming reader).
class DomBuilder {
public:
    // The SAX interface nlohmann calls, in its names.
    // NOLINTBEGIN(readability-identifier-naming)
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return Add(Json(nullptr)); }
    bool boolean(bool value) { return Add(Json(value)); }
    bool number_integer(number_integer_t value) { return Add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return Add(Json(value)); }
    bool number_float(number_float_t value, const string_t& /*text*/) { return Add(Json(value)); }
    bool string(string_t& value) { return Add(Json(std::move(value))); }
    bool binary(binary_t& /*value*/) { return Fail("binary values are not JSON"); }

    bool start_object(std::size_t /*size*/) { return Open(true); }
    bool key(string_t& key) {
        _frames.back().Key = std::move(key);
        return true;
    }
    bool end_object() {
        Frame frame = std::move(_frames.back());
        _frames.pop_back();
        Json object(Json::value_t::object);
        // The ordered map is a vector underneath; filling it directly keeps every member.
        auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
        members.reserve(frame.Members.size());
        for (auto& [key, value] : frame.Members) {
            members.emplace_back(std::move(key), std::move(value));
        }
        return Add(std::move(object));
    }
    bool start_array(std::size_t /*size*/) { return Open(false); }
    bool end_array() {
        Frame frame = std::move(_frames.back());
        _frames.pop_back();
        Json array(Json::value_t::array);
        array.get_ref<Json::array_t&>() = std::move(frame.Elements);
        return Add(std::move(array));
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*lastToken*/,
                     const Json::exception& error) {
        return Fail(WithoutExceptionTag(error.what()));
    }
    // NOLINTEND(readability-identifier-naming)

    [[nodiscard]] Json TakeRoot() { return std::move(_root); }
    [[nodiscard]] const std::string& Error() const { return _error; }

private:
    struct Frame {
        bool IsObject = false;
        std::vector<Json> Elements;
        std::vector<std::pair<std::string, Json>> Members;
        std::string Key;
    };

    bool Open(bool isObject) {
        if (_frames.size() >= static_cast<std::size_t>(MaxNesting)) {
            return Fail("values nested deeper than " + std::to_string(MaxNesting) + " levels");
        }
        _frames.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }

    bool Add(Json value) {
        if (_frames.empty()) {
            _root = std::move(value);
        } else if (_frames.back().IsObject) {
            _frames.back().Members.emplace_back(std::move(_frames.back().Key), std::move(value));
        } else {
            _frames.back().Elements.push_back(std::move(value));
        }
        return true;
    }

    bool Fail(std::string error) {
        _error = std::move(error);
        return false;
    }

    std::vector<Frame> _frames;
    Json _root;
    std::string _error;
};

// Empty when `text` is one JSON value (then in `json`), else what is wrong with it.
std::string Parse(std::string_view text, Json& json) {
    DomBuilder builder;
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        return builder.Error().empty() ? std::string("not JSON") : builder.Error();
    }
    // nlohmann's lexer takes a NUL byte for the end of the input, so "{}\0{{" would pass as
    // "{}". A NUL inside a string fails above; one that is left can only follow the value.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return "unexpected text after the value, from byte " + std::to_string(nul) +
               " (a NUL byte)";
    }
    json = builder.TakeRoot();
    return {};
}

}  // namespace

Json ParseDocument(std::string_view text) {
    Json json;
    if (const auto error = Parse(text, json); !error.empty()) {
        throw RecordError("", "invalid JSON: " + error);
    }
    return json;
}

Json ParseEmbedded(std::string_view text) {
    Json json;
    if (const auto error = Parse(text, json); !error.empty()) {
        throw FieldError("embedded text is not valid JSON: " + error);
    }
    return json;
}

std::string_view KindName(const Json& json) {
    switch (json.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return json.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number with a fraction";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unexpected value";
    }
}

void ThrowExpected(std::string_view what, const Json& got) {
    throw FieldError("expected " + std::string(what) + ", got " + std::string(KindName(got)));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string QuoteForMessage(std::string_view text) {
    constexpr std::size_t Limit = 40;
    bool shortened = false;
    if (text.size() > Limit) {
        text = text.substr(0, Limit);
        // Do not cut a UTF-8 sequence in half.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
            text.remove_suffix(1);
        }
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) {
            text.remove_suffix(1);
        }
        shortened = true;
    }
    std::string quoted;
    if (!AppendJsonString(quoted, text)) {
        quoted = "\"(not UTF-8)\"";
    }
    if (shortened) {
        quoted.insert(quoted.size() - 1, "...");
    }
    return quoted;
}

void WriteCanonical(JsonOut& out, const Json& json, int depth) {
    if (depth > MaxNesting) {
        throw FieldError("value nested deeper than " + std::to_string(MaxNesting) + " levels");
    }
    switch (json.type()) {
        case Json::value_t::null:
            out.Null();
            break;
        case Json::value_t::boolean:
            out.Bool(json.get<bool>());
            break;
        case Json::value_t::number_integer:
            out.Integer(json.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            AppendUnsigned(out.Text(), json.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            out.Double(json.get<double>());
            break;
        case Json::value_t::string:
            out.String(json.get_ref<const std::string&>());
            break;
        case Json::value_t::array: {
            out.Put('[');
            for (std::size_t i = 0; i < json.size(); ++i) {
                if (i > 0) {
                    out.Put(',');
                }
                WriteCanonical(out, json[i], depth + 1);
            }
            out.Put(']');
            break;
        }
        case Json::value_t::object: {
            // Duplicate keys collapse as in a JSON object: the last value, at the first place.
            std::unordered_map<std::string_view, std::size_t> place;
            std::vector<std::string_view> keys;
            std::vector<const Json*> values;
            for (auto it = json.begin(); it != json.end(); ++it) {
                const auto [found, added] = place.try_emplace(it.key(), keys.size());
                if (added) {
                    keys.push_back(it.key());
                    values.push_back(&it.value());
                } else {
                    values[found->second] = &it.value();
                }
            }
            out.Put('{');
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (i > 0) {
                    out.Put(',');
                }
                out.String(keys[i]);
                out.Put(':');
                WriteCanonical(out, *values[i], depth + 1);
            }
            out.Put('}');
            break;
        }
        default:
            throw FieldError("value cannot be written as JSON");
    }
}

JsonValue JsonValueAccess::FromJson(const Json& json) {
    JsonOut out;
    WriteCanonical(out, json);
    return FromCanonical(std::move(out.Text()));
}

}  // namespace trelk::detail

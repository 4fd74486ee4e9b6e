#include "module/records/detail/JsonParse.h"

#include "module/records/RecordError.h"
#include "module/records/detail/JsonNumbers.h"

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

}  // namespace

Json ParseDocument(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw RecordError("", "invalid JSON: " + WithoutExceptionTag(error.what()));
    }
}

Json ParseEmbedded(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw FieldError("embedded text is not valid JSON: " + WithoutExceptionTag(error.what()));
    }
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
            out.Put('{');
            bool first = true;
            for (auto it = json.begin(); it != json.end(); ++it) {
                if (!first) {
                    out.Put(',');
                }
                first = false;
                out.String(it.key());
                out.Put(':');
                WriteCanonical(out, it.value(), depth + 1);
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

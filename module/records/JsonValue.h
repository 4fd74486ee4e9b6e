#pragma once
// Any JSON value, held as its compact text in the records' JSON form. A template sticker's
// RuntimeKey is one: in practice a text (the object template's asset key), but whatever the
// backend stored is kept and written back unchanged.

#include <optional>
#include <string>
#include <string_view>

namespace trelk {

namespace detail {
struct JsonValueAccess;
}

class JsonValue {
public:
    // JSON null.
    JsonValue() = default;

    // A JSON string holding `text`; throws RecordError when `text` is not valid UTF-8.
    [[nodiscard]] static JsonValue FromString(std::string_view text);
    // Any JSON text, normalised to the compact form; throws RecordError when it is not JSON.
    [[nodiscard]] static JsonValue Parse(std::string_view jsonText);

    [[nodiscard]] bool IsNull() const { return _text == "null"; }
    [[nodiscard]] bool IsString() const { return !_text.empty() && _text.front() == '"'; }
    // The text a JSON string holds; nothing for any other kind of value.
    [[nodiscard]] std::optional<std::string> AsString() const;
    // The compact JSON text, as it is written into a record.
    [[nodiscard]] const std::string& Text() const { return _text; }

    friend bool operator==(const JsonValue&, const JsonValue&) = default;

private:
    friend struct detail::JsonValueAccess;
    std::string _text = "null";
};

}  // namespace trelk

#pragma once
// The reading side's shared parts: parsing texts into nlohmann's ordered DOM (document order
// matters: later duplicates and case-insensitive matches overwrite earlier ones, as they
// appear), error texts, and the canonical text of any JSON value.

#include "module/records/JsonValue.h"
#include "module/records/detail/JsonOut.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace trelk::detail {

using Json = nlohmann::ordered_json;

// Texts whose arrays and objects nest deeper than this are refused, so that no input can
// exhaust the stack or memory on the way; records themselves nest six levels at most.
inline constexpr int MaxNesting = 256;

// Throws RecordError with an empty path when `text` is not one JSON value.
[[nodiscard]] Json ParseDocument(std::string_view text);
// Throws FieldError when the embedded `text` is not one JSON value.
[[nodiscard]] Json ParseEmbedded(std::string_view text);

// "null", "true or false", "a number", "a string", "an array", "an object".
[[nodiscard]] std::string_view KindName(const Json& json);
// Throws FieldError "expected <what>, got <kind>".
[[noreturn]] void ThrowExpected(std::string_view what, const Json& got);

[[nodiscard]] bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// True for an empty text or one of spaces, tabs and line breaks only.
[[nodiscard]] bool IsBlank(std::string_view text);
// `text` as a JSON string literal, shortened past 40 bytes, safe to put into a one-line message.
[[nodiscard]] std::string QuoteForMessage(std::string_view text);

// Writes `json` in the records' compact form; throws FieldError past MaxNesting.
void WriteCanonical(JsonOut& out, const Json& json, int depth = 0);

struct JsonValueAccess {
    [[nodiscard]] static JsonValue FromCanonical(std::string text) {
        JsonValue value;
        value._text = std::move(text);
        return value;
    }
    // Throws FieldError past MaxNesting.
    [[nodiscard]] static JsonValue FromJson(const Json& json);
};

}  // namespace trelk::detail

/*
 * Builds JsonValue objects whose text is compact JSON, either by quoting a plain text or by
 * parsing and normalising a JSON document, and turns field errors from that conversion into
 * RecordError.
 */
#include "module/records/JsonValue.h"

#include "module/records/RecordError.h"
#include "module/records/detail/JsonParse.h"

namespace trelk {

JsonValue JsonValue::FromString(std::string_view text) {
    std::string literal;
    if (!detail::AppendJsonString(literal, text)) {
        throw RecordError("", "text is not valid UTF-8");
    }
    return detail::JsonValueAccess::FromCanonical(std::move(literal));
}

JsonValue JsonValue::Parse(std::string_view jsonText) {
    const auto json = detail::ParseDocument(jsonText);
    try {
        return detail::JsonValueAccess::FromJson(json);
    } catch (const detail::FieldError& error) {
        throw RecordError(error.Path(), error.Problem());
    }
}

std::optional<std::string> JsonValue::AsString() const {
    if (!IsString()) {
        return std::nullopt;
    }
    // Parsing the held literal again undoes its quotes and escapes.
    return detail::Json::parse(_text).get<std::string>();
}

}  // namespace trelk

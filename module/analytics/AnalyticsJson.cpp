/*
 * Writes an event's parameters as one compact JSON object. AnalyticsEventDataToJson walks the
 * entries in order and AppendValue picks the JSON form from the type each value holds. Malformed
 * text is repaired and kept, whereas a float that is not finite ends the conversion with an
 * exception.
 */
#include "module/analytics/AnalyticsJson.h"

#include "module/records/detail/JsonNumbers.h"
#include "module/records/detail/JsonOut.h"

#include <cmath>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace trelk {
namespace {

// Copies whole valid sequences and steps one byte past anything else, so decoding picks up again
// at the next valid character: 'a', 0xFF, 'b' becomes 'a', U+FFFD, 'b'.
std::string ReplaceMalformedUtf8(std::string_view text) {
    constexpr std::string_view Replacement = "\xEF\xBF\xBD";
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned codePoint = 0;
        const size_t length = detail::Utf8SequenceLength(text, i, codePoint);
        if (length == 0) {
            result.append(Replacement);
            ++i;
        } else {
            result.append(text.substr(i, length));
            i += length;
        }
    }
    return result;
}

// Tries the text as it is first, so valid text needs no repaired copy.
void AppendString(std::string& out, std::string_view text) {
    if (!detail::AppendJsonString(out, text)) {
        // The writer appends nothing when it refuses, so the cleaned text goes in its place.
        const bool written = detail::AppendJsonString(out, ReplaceMalformedUtf8(text));
        (void)written;
    }
}

void AppendFloat(std::string& out, std::string_view key, std::string_view field, float value) {
    if (!std::isfinite(value)) {
        // Names the part of a rectangle as well, such as "Dev_ScreenSafeArea.width"; for a plain
        // float the field is empty and the key stands alone.
        std::string where(key);
        if (!field.empty()) {
            where += ".";
            where += field;
        }
        throw AnalyticsJsonError("analytics parameter '" + ReplaceMalformedUtf8(where) +
                                 "': a float must be finite, got " + std::to_string(value));
    }
    detail::AppendFloat(out, value);
}

void AppendValue(std::string& out, std::string_view key, const AnalyticsValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                AppendString(out, v);
            } else if constexpr (std::is_same_v<V, bool>) {
                out.append(v ? "true" : "false");
            } else if constexpr (std::is_same_v<V, int32_t>) {
                detail::AppendInteger(out, v);
            } else if constexpr (std::is_same_v<V, uint32_t>) {
                detail::AppendUnsigned(out, v);
            } else if constexpr (std::is_same_v<V, float>) {
                AppendFloat(out, key, {}, v);
            } else {
                // A type added to AnalyticsValue stops compilation here until it gets a form of
                // its own.
                static_assert(std::is_same_v<V, engine::Rect>);
                out.append("{\"x\":");
                AppendFloat(out, key, "x", v.x);
                out.append(",\"y\":");
                AppendFloat(out, key, "y", v.y);
                out.append(",\"width\":");
                AppendFloat(out, key, "width", v.width);
                out.append(",\"height\":");
                AppendFloat(out, key, "height", v.height);
                out.push_back('}');
            }
        },
        value);
}

}  // namespace

// No entries give "{}". When a float is refused the partly written text is lost with the
// exception, so the caller gets no incomplete object.
std::string AnalyticsEventDataToJson(const AnalyticsEventData& eventData) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : eventData.Entries()) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        AppendString(out, key);
        out.push_back(':');
        AppendValue(out, key, value);
    }
    out.push_back('}');
    return out;
}

}  // namespace trelk

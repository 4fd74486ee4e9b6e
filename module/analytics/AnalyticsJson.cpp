#include "module/analytics/AnalyticsJson.h"

#include "module/records/detail/JsonNumbers.h"
#include "module/records/detail/JsonOut.h"

#include <cmath>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace trelk {
namespace {

// Length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0: the same rules the records'
// writer checks (no stray continuation, truncation, overlong form, surrogate, or beyond U+10FFFF).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    size_t length = 0;
    unsigned codePoint = 0;
    unsigned minimum = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned continuation = byte(i + k);
        if ((continuation & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

std::string ReplaceMalformedUtf8(std::string_view text) {
    constexpr std::string_view Replacement = "\xEF\xBF\xBD";
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = Utf8SequenceLength(text, i);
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

void AppendString(std::string& out, std::string_view text) {
    if (!detail::AppendJsonString(out, text)) {
        // The writer appends nothing when it refuses, so the cleaned text goes in its place.
        const bool written = detail::AppendJsonString(out, ReplaceMalformedUtf8(text));
        (void)written;
    }
}

void AppendFloat(std::string& out, std::string_view key, std::string_view field, float value) {
    if (!std::isfinite(value)) {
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

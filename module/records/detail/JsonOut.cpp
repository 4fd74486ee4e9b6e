/*
 * Appends the strings and numbers of one JSON text to a buffer, and holds the key path of an error
 * while it unwinds. JsonOut checks a value before writing it: floats for being finite, then handed
 * to JsonNumbers, and strings through AppendJsonString, which validates and escapes in one pass. A
 * refused value leaves the buffer as it was and throws a FieldError with an empty path. Code
 * further out then adds its key or index in front, innermost level first.
 */
#include "module/records/detail/JsonOut.h"

#include "module/records/detail/JsonNumbers.h"

#include <cmath>

namespace trelk::detail {
namespace {

constexpr char Hex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned codePoint) {
    out.append("\\u");
    out.push_back(Hex[(codePoint >> 12) & 0xF]);
    out.push_back(Hex[(codePoint >> 8) & 0xF]);
    out.push_back(Hex[(codePoint >> 4) & 0xF]);
    out.push_back(Hex[codePoint & 0xF]);
}

}  // namespace

// Length of the UTF-8 sequence starting at text[i] (1 to 4), or 0 when it is malformed:
// a stray continuation byte, a truncated sequence, an overlong form, a surrogate or a code
// point beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i, unsigned& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    std::size_t length;
    unsigned minimum;
    if (lead < 0x80) {
        codePoint = lead;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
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
    // Must come before the loop, which reads up to text[i + length - 1].
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned continuation = byte(i + k);
        if ((continuation & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 80 A8 goes 0x2, 0x80, 0x2028.
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 is overlong, ED A0 80 gives U+D800 and
    // F4 90 80 80 gives U+110000.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// The dot is left out before an index: "x" under "Position" gives "Position.x", but "[2]" under
// "stickers" gives "stickers[2]".
void FieldError::PrependKey(std::string_view key) {
    if (_path.empty() || _path.front() == '[') {
        _path.insert(0, key);
    } else {
        _path.insert(0, std::string(key) + ".");
    }
}

// "Position.x" becomes "[2].Position.x", while "[1]" becomes "[2][1]".
void FieldError::PrependIndex(std::size_t index) {
    if (!_path.empty() && _path.front() != '[') {
        _path.insert(0, ".");
    }
    _path.insert(0, "[" + std::to_string(index) + "]");
}

// Problems of any other wording stay unchanged, and a second call adds nothing.
void FieldError::AllowNull() {
    constexpr std::string_view Got = ", got ";
    const auto at = _problem.find(Got);
    if (_problem.rfind("expected ", 0) != 0 || at == std::string::npos) {
        return;
    }
    if (std::string_view(_problem).substr(0, at).ends_with(" or null")) {
        return;
    }
    _problem.insert(at, " or null");
}

// `out` may already hold earlier output, so its size is kept for undoing a partial literal.
bool AppendJsonString(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // Copy the longest run that needs no attention in one go.
        std::size_t run = i;
        while (run < text.size()) {
            const auto c = static_cast<unsigned char>(text[run]);
            // Bytes from 0x80 up end the run so that each sequence gets validated.
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
                break;
            }
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out.append("\\\"");
                    break;
                case '\\':
                    out.append("\\\\");
                    break;
                case '\b':
                    out.append("\\b");
                    break;
                case '\f':
                    out.append("\\f");
                    break;
                case '\n':
                    out.append("\\n");
                    break;
                case '\r':
                    out.append("\\r");
                    break;
                case '\t':
                    out.append("\\t");
                    break;
                default:
                    // Only control characters without a short escape get here.
                    AppendUnicodeEscape(out, c);
                    break;
            }
            ++i;
            continue;
        }
        unsigned codePoint = 0;
        const std::size_t length = Utf8SequenceLength(text, i, codePoint);
        if (length == 0) {
            out.resize(start);
            return false;
        }
        // Line terminators that some JavaScript readers choke on travel escaped.
        if (codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029) {
            AppendUnicodeEscape(out, codePoint);
        } else {
            out.append(text.data() + i, length);
        }
        // Counts source bytes, also when an escape of six characters was written.
        i += length;
    }
    out.push_back('"');
    return true;
}

void JsonOut::Integer(std::int64_t value) {
    AppendInteger(_text, value);
}

// Kept apart from Double because widening would lengthen the text: 0.1f is written as 0.1, but as
// a double it would be 0.10000000149011612.
void JsonOut::Float(float value) {
    if (!std::isfinite(value)) {
        throw FieldError(std::string("cannot write a non-finite number (") +
                         (std::isnan(value) ? "NaN"
                          : value > 0       ? "infinity"
                                            : "-infinity") +
                         ")");
    }
    AppendFloat(_text, value);
}

void JsonOut::Double(double value) {
    if (!std::isfinite(value)) {
        throw FieldError(std::string("cannot write a non-finite number (") +
                         (std::isnan(value) ? "NaN"
                          : value > 0       ? "infinity"
                                            : "-infinity") +
                         ")");
    }
    AppendDouble(_text, value);
}

void JsonOut::String(std::string_view text) {
    if (!AppendJsonString(_text, text)) {
        throw FieldError("text is not valid UTF-8");
    }
}

}  // namespace trelk::detail

/*
 * Converts text between UTF-8 and UTF-16 and carries it in and out of Java strings. Each decoder
 * works through code points, which the two Append helpers encode in the other form; malformed
 * input yields a replacement character and decoding goes on, so bad text is never an error. The
 * two JNI functions wrap these conversions, and when a VM call fails they clear its exception
 * before throwing JniError.
 */
#include "platform/host/JniStrings.h"

#include <vector>

namespace platform {

namespace {

constexpr char32_t Replacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        // Surrogate pair: the 20 bits left after the subtraction are split in two halves of 10.
        // U+1F600 leaves 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes (four bytes
    // give two units, a bad byte gives one).
    out.reserve(utf8.size());
    const size_t size = utf8.size();
    size_t at = 0;
    while (at < size) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++at;
            continue;
        }
        // Sequence length and the allowed range of the second byte, which rules out overlong
        // forms, surrogates and code points above U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            // E0 followed by 80 to 9F would be an overlong form of something below U+0800; ED
            // followed by A0 to BF would be a surrogate.
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            // F0 followed by 80 to 8F would encode a value below U+10000; F4 followed by 90 or
            // more would exceed U+10FFFF.
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            // Continuation bytes without a lead, C0, C1 and F5 to FF cannot start a character, so
            // each is replaced on its own.
            AppendUtf16(out, Replacement);
            ++at;
            continue;
        }
        size_t taken = 1;
        for (; taken < length && at + taken < size; ++taken) {
            const auto next = static_cast<unsigned char>(utf8[at + taken]);
            if (next < low || next > high) {
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
            // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
            low = 0x80;
            high = 0xBF;
        }
        if (taken == length) {
            AppendUtf16(out, codePoint);
        } else {
            // One replacement for the longest prefix that could have started a character.
            AppendUtf16(out, Replacement);
        }
        // The byte that broke a sequence is not consumed but read again as a possible lead: E2 82
        // 41 gives U+FFFD and then 'A'. As taken is at least 1, the loop always advances.
        at += taken;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t at = 0; at < utf16.size(); ++at) {
        const char16_t unit = utf16[at];
        if (IsHighSurrogate(unit) && at + 1 < utf16.size() && IsLowSurrogate(utf16[at + 1])) {
            // Undoes the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            const char32_t codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                       (static_cast<char32_t>(utf16[at + 1]) - 0xDC00);
            AppendUtf8(out, codePoint);
            ++at;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // Only the unpaired half is replaced; the unit after it is examined by itself in the
            // next round.
            AppendUtf8(out, Replacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

LocalRef<jstring> ToJavaString(JNIEnv& env, std::string_view utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    // jchar and char16_t are distinct types of the same size; copy rather than alias.
    const std::vector<jchar> units(text.begin(), text.end());
    // The length is passed explicitly, so a NUL inside the text does not end the string.
    jstring result = env.NewString(units.data(), static_cast<jsize>(units.size()));
    if (result == nullptr) {
        env.ExceptionClear();
        throw JniError("the Java VM could not create a string");
    }
    return LocalRef<jstring>(env, result);
}

std::string ToStdString(JNIEnv& env, jstring text) {
    if (text == nullptr) {
        throw JniError("a Java string was null");
    }
    const jsize length = env.GetStringLength(text);
    std::u16string units(static_cast<size_t>(length), u'\0');
    if (length > 0) {
        std::vector<jchar> buffer(static_cast<size_t>(length));
        // Copies into our own buffer, so there are no pinned characters to release on any path.
        env.GetStringRegion(text, 0, length, buffer.data());
        if (env.ExceptionCheck()) {
            env.ExceptionClear();
            throw JniError("the Java VM could not give a string's characters");
        }
        units.assign(buffer.begin(), buffer.end());
    }
    return Utf16ToUtf8(units);
}

}  // namespace platform

/*
 * Builds the escaped text one byte at a time; an escaped byte grows to four characters.
 */
#include "apps/trelk-devserver/LogText.h"

namespace trelk::devserver {

std::string LogText(std::string_view outside) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(outside.size());
    for (const char c : outside) {
        // Unsigned, so bytes from 0x80 up stay positive and index Digits within range.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += Digits[byte >> 4];
            text += Digits[byte & 0x0F];
        }
    }
    return text;
}

}  // namespace trelk::devserver

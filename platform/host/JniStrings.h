#pragma once
// Strings across the boundary. The module's texts are UTF-8; JNI's *StringUTF* functions use
// modified UTF-8, which encodes NUL and every character outside the Basic Multilingual Plane
// (emoji in a text sticker) differently, so strings cross as UTF-16 instead. Malformed input on
// either side (a broken byte sequence, an unpaired surrogate) becomes U+FFFD; nothing else is
// changed or lost.

#include "platform/host/JniRefs.h"

#include <jni.h>

#include <string>
#include <string_view>

namespace platform {

[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view utf8);
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view utf16);

// Throws JniError when the VM cannot make the string (out of memory; the exception is cleared).
[[nodiscard]] LocalRef<jstring> ToJavaString(JNIEnv& env, std::string_view utf8);
// Throws JniError for a null reference or when the VM cannot give the characters.
[[nodiscard]] std::string ToStdString(JNIEnv& env, jstring text);

}  // namespace platform

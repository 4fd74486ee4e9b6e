#pragma once
// Java exceptions at the boundary. Native code never returns to Java or makes another JNI call
// with an exception pending that it did not mean to hand back: calls into Java are followed by
// ThrowIfJavaException, which clears the exception and turns it into a JniError; native methods
// run their body through GuardNativeCall, which turns a C++ exception into a Java one instead of
// letting it unwind through the VM's frames.

#include "platform/host/JniError.h"

#include <jni.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// Clears the pending exception, if any, and returns its description (the throwable's
// toString(), e.g. "java.lang.IllegalStateException: no surface"); empty when none was pending.
[[nodiscard]] std::string TakeJavaException(JNIEnv& env);

// If an exception is pending: clears it and throws JniError("<context>: <description>").
void ThrowIfJavaException(JNIEnv& env, std::string_view context);

// Makes a new exception of `className` ("java/lang/IllegalStateException") pending, replacing any
// pending one. Falls back to java.lang.RuntimeException when the class cannot be found.
void ThrowJavaException(JNIEnv& env, const char* className, std::string_view message);

// For a native method's body: a C++ exception escaping `body` becomes a pending Java exception
// (IllegalArgumentException for std::invalid_argument, IllegalStateException for anything
// else) and `fallback` is returned for Java to ignore.
template <typename F, typename R = std::invoke_result_t<F&>>
R GuardNativeCall(JNIEnv& env, F&& body, R fallback = R()) {
    try {
        return body();
    } catch (const std::invalid_argument& error) {
        ThrowJavaException(env, "java/lang/IllegalArgumentException", error.what());
    } catch (const std::exception& error) {
        ThrowJavaException(env, "java/lang/IllegalStateException", error.what());
    } catch (...) {
        ThrowJavaException(env, "java/lang/IllegalStateException", "unknown native error");
    }
    return fallback;
}

template <typename F>
requires std::is_void_v<std::invoke_result_t<F&>>
void GuardNativeCall(JNIEnv& env, F&& body) {
    GuardNativeCall(env, [&] {
        body();
        return 0;
    });
}

}  // namespace platform

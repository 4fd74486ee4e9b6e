/*
 * Moves failures across the boundary in both directions. A pending Java exception is taken out of
 * the VM and described through its own toString(), and that text can then be rethrown as a
 * JniError; the other way, a native message becomes a Java exception that is left pending. Both
 * directions clear what is pending before they look up a class or method, because JNI permits very
 * few calls while an exception is pending.
 */
#include "platform/host/JniExceptions.h"

#include "platform/host/JniRefs.h"
#include "platform/host/JniStrings.h"

namespace platform {

std::string TakeJavaException(JNIEnv& env) {
    if (!env.ExceptionCheck()) {
        return {};
    }
    // Fetched before the clear, since afterwards the VM has no exception left to hand out.
    LocalRef<jthrowable> thrown(env, env.ExceptionOccurred());
    env.ExceptionClear();

    // toString() gives the class name and the message; it is Java code and may throw in turn.
    std::string description = "a Java exception that could not be described";
    LocalRef<jclass> throwableClass(env, env.FindClass("java/lang/Throwable"));
    if (!throwableClass) {
        env.ExceptionClear();
        return description;
    }
    const jmethodID toString =
        env.GetMethodID(throwableClass.Get(), "toString", "()Ljava/lang/String;");
    if (toString == nullptr) {
        env.ExceptionClear();
        return description;
    }
    LocalRef<jstring> text(env, static_cast<jstring>(env.CallObjectMethod(thrown.Get(), toString)));
    if (env.ExceptionCheck() || !text) {
        env.ExceptionClear();
        return description;
    }
    // A failed conversion keeps the fallback text, so a caught exception still yields a non-empty
    // description.
    try {
        description = ToStdString(env, text.Get());
    } catch (const JniError&) {
        env.ExceptionClear();
    }
    return description;
}

void ThrowIfJavaException(JNIEnv& env, std::string_view context) {
    if (env.ExceptionCheck()) {
        std::string message(context);
        message += ": ";
        message += TakeJavaException(env);
        throw JniError(message);
    }
}

void ThrowJavaException(JNIEnv& env, const char* className, std::string_view message) {
    env.ExceptionClear();
    LocalRef<jclass> type(env, env.FindClass(className));
    if (!type) {
        env.ExceptionClear();
        type = LocalRef<jclass>(env, env.FindClass("java/lang/RuntimeException"));
        if (!type) {
            // Only when the VM is out of memory; its own error is then pending.
            return;
        }
    }
    // ThrowNew takes modified UTF-8; a Java string made from proper UTF-8 keeps every character.
    std::string text(message);
    try {
        LocalRef<jstring> javaText = ToJavaString(env, text);
        const jmethodID constructor =
            env.GetMethodID(type.Get(), "<init>", "(Ljava/lang/String;)V");
        if (constructor != nullptr) {
            LocalRef<jthrowable> error(env, static_cast<jthrowable>(env.NewObject(
                                                type.Get(), constructor, javaText.Get())));
            if (error) {
                env.Throw(error.Get());
                return;
            }
        }
    } catch (const JniError&) {
    }
    // Reached when the string, the constructor or the exception object could not be made. Whatever
    // that left pending is cleared so that ThrowNew may run; its fixed text is plain ASCII, which
    // modified UTF-8 encodes identically.
    env.ExceptionClear();
    env.ThrowNew(type.Get(), "native error (its message could not be converted)");
}

}  // namespace platform

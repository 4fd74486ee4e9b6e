#pragma once
// The object held in a public static field of a Java class (a host activity's "instance"), and
// calls of its methods whose parameters are all strings, returning nothing or a string.
//
// The class and the object are looked up once and then held by global references; while the
// field has not given an object (class missing, field missing, field null), every use looks
// again, so a host that sets its field late is still found. Every failure, and every exception
// thrown by the Java side, comes back as a JniError with nothing left pending. Each call frees
// the local references it made, so a long-lived native thread may call without limit.
//
// Not thread-safe: one thread at a time (the module's main thread).

#include "platform/host/JavaClassLoader.h"
#include "platform/host/JniRefs.h"

#include <jni.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class JavaStaticInstance {
public:
    JavaStaticInstance(JavaClassLoader loader, std::string className, std::string fieldName);

    // The object, looking it up when not yet known. Throws JniError.
    jobject Get(JNIEnv& env);
    // Whether the object has been found.
    [[nodiscard]] bool IsKnown() const { return static_cast<bool>(_instance); }

    [[nodiscard]] const std::string& ClassName() const { return _className; }
    [[nodiscard]] const std::string& FieldName() const { return _fieldName; }

    // Calls `void method(String...)` with one string per argument. Throws JniError.
    void CallVoidMethod(JNIEnv& env, const std::string& method,
                        std::initializer_list<std::string_view> arguments);
    // Calls `String method(String...)`; a null result is an error. Throws JniError.
    [[nodiscard]] std::string CallStringMethod(JNIEnv& env, const std::string& method,
                                               std::initializer_list<std::string_view> arguments);

private:
    void LookUp(JNIEnv& env);
    jmethodID MethodId(JNIEnv& env, const std::string& method, const std::string& signature);
    // "(Ljava/lang/String;...)" + returnType.
    static std::string Signature(size_t stringCount, std::string_view returnType);

    JavaClassLoader _loader;
    std::string _className;
    std::string _fieldName;
    GlobalRef<jclass> _class;
    GlobalRef<jobject> _instance;
    // By (name, signature); valid while the instance keeps its class loaded.
    std::map<std::pair<std::string, std::string>, jmethodID> _methods;
};

}  // namespace platform

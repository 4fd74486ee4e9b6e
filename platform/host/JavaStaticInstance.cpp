/*
 * Calls methods on the object held by a public static Java field, passing strings and returning
 * nothing or a string. The first call finds the class, field and object and keeps the object in a
 * global reference; later calls reuse it, so a new value assigned to the field afterwards is not
 * picked up. Each call then builds the JNI signature from its argument count, fetches the method
 * id from a cache and passes the arguments as an array. The object must be found before a method
 * id is, since ids are looked up on its class.
 */
#include "platform/host/JavaStaticInstance.h"

#include "platform/host/JniExceptions.h"
#include "platform/host/JniStrings.h"

#include <vector>

namespace platform {

namespace {

// Local references a call holds at once: its arguments, the result and a few lookups.
jint FrameCapacity(size_t argumentCount) {
    return static_cast<jint>(argumentCount) + 8;
}

LocalRef<jclass> JdkClass(JNIEnv& env, const char* name) {
    LocalRef<jclass> type(env, env.FindClass(name));
    ThrowIfJavaException(env, std::string("JDK class ") + name + " is missing");
    return type;
}

jmethodID JdkMethod(JNIEnv& env, jclass type, const char* name, const char* signature) {
    const jmethodID id = env.GetMethodID(type, name, signature);
    ThrowIfJavaException(env, std::string("JDK method ") + name + " is missing");
    return id;
}

}  // namespace

JavaStaticInstance::JavaStaticInstance(JavaClassLoader loader, std::string className,
                                       std::string fieldName)
    : _loader(std::move(loader)),
      _className(std::move(className)),
      _fieldName(std::move(fieldName)) {
}

jobject JavaStaticInstance::Get(JNIEnv& env) {
    // A failed lookup throws and leaves `_instance` empty, so the next call tries again. A field
    // that is still null at the first call can therefore succeed later.
    if (!_instance) {
        LookUp(env);
    }
    return _instance.Get();
}

void JavaStaticInstance::LookUp(JNIEnv& env) {
    LocalFrame frame(env, 12);
    // The class is kept even if a later step throws, so a retry does not load it again.
    if (!_class) {
        LocalRef<jclass> found = _loader.FindClass(env, _className);
        _class = GlobalRef<jclass>(env, found.Get());
    }
    const std::string where = "class '" + _className + "'";

    // Through reflection, so that the field may be declared with any object type (the activity
    // class itself or a base class) and may be inherited.
    LocalRef<jclass> classType = JdkClass(env, "java/lang/Class");
    LocalRef<jclass> fieldType = JdkClass(env, "java/lang/reflect/Field");
    const jmethodID getField = JdkMethod(env, classType.Get(), "getField",
                                         "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    const jmethodID isPrimitive = JdkMethod(env, classType.Get(), "isPrimitive", "()Z");
    const jmethodID getModifiers = JdkMethod(env, fieldType.Get(), "getModifiers", "()I");
    const jmethodID getType = JdkMethod(env, fieldType.Get(), "getType", "()Ljava/lang/Class;");

    LocalRef<jstring> fieldName = ToJavaString(env, _fieldName);
    // getField finds public fields only, inherited ones included; a private field ends in the same
    // error as a missing one.
    LocalRef<jobject> field(env, env.CallObjectMethod(_class.Get(), getField, fieldName.Get()));
    ThrowIfJavaException(env, where + " has no public field '" + _fieldName + "'");
    const jint modifiers = env.CallIntMethod(field.Get(), getModifiers);
    ThrowIfJavaException(env, "reading the modifiers of '" + _fieldName + "' failed");
    constexpr jint StaticModifier = 0x0008;  // java.lang.reflect.Modifier.STATIC
    // Modifiers are bit flags: "public static final" is 0x19, which contains 0x08, while "public
    // final" is 0x11, which does not. The test must precede GetStaticObjectField, which is
    // undefined for an instance field's id.
    if ((modifiers & StaticModifier) == 0) {
        throw JniError("field '" + _fieldName + "' of " + where + " is not static");
    }
    LocalRef<jclass> valueType(env,
                               static_cast<jclass>(env.CallObjectMethod(field.Get(), getType)));
    ThrowIfJavaException(env, "reading the type of '" + _fieldName + "' failed");
    const jboolean primitive = env.CallBooleanMethod(valueType.Get(), isPrimitive);
    ThrowIfJavaException(env, "reading the type of '" + _fieldName + "' failed");
    // GetStaticObjectField is valid only for reference types, so an int field, for example, has to
    // be refused before the read.
    if (primitive == JNI_TRUE) {
        throw JniError("field '" + _fieldName + "' of " + where + " does not hold an object");
    }

    const jfieldID id = env.FromReflectedField(field.Get());
    ThrowIfJavaException(env, "resolving field '" + _fieldName + "' failed");
    LocalRef<jobject> value(env, env.GetStaticObjectField(_class.Get(), id));
    ThrowIfJavaException(env, "reading field '" + _fieldName + "' failed");
    if (!value) {
        throw JniError("static field '" + _fieldName + "' of " + where + " is null");
    }
    // The local reference ends with this frame. The global one stays valid across calls and
    // threads, and keeps the Java object alive while it is cached.
    _instance = GlobalRef<jobject>(env, value.Get());
}

// Every parameter is a String, so the count alone fixes the list: 2 with "V" gives
// "(Ljava/lang/String;Ljava/lang/String;)V".
std::string JavaStaticInstance::Signature(size_t stringCount, std::string_view returnType) {
    std::string signature = "(";
    for (size_t i = 0; i < stringCount; ++i) {
        signature += "Ljava/lang/String;";
    }
    signature += ")";
    signature += returnType;
    return signature;
}

jmethodID JavaStaticInstance::MethodId(JNIEnv& env, const std::string& method,
                                       const std::string& signature) {
    // The signature is part of the key, so overloads with different argument counts or return
    // types get separate entries.
    const auto key = std::make_pair(method, signature);
    if (const auto it = _methods.find(key); it != _methods.end()) {
        return it->second;
    }
    // The object's own class, so that methods of a subclass of the declared type are found.
    LocalRef<jclass> type(env, env.GetObjectClass(_instance.Get()));
    const jmethodID id = env.GetMethodID(type.Get(), method.c_str(), signature.c_str());
    ThrowIfJavaException(env, "the object in '" + _className + "." + _fieldName +
                                  "' has no method " + method + signature);
    // Stored only after the exception check, so a failed lookup is never cached. The id stays
    // valid while its class is loaded, which the reference in `_instance` ensures.
    _methods.emplace(key, id);
    return id;
}

void JavaStaticInstance::CallVoidMethod(JNIEnv& env, const std::string& method,
                                        std::initializer_list<std::string_view> arguments) {
    LocalFrame frame(env, FrameCapacity(arguments.size()));
    // Borrowed from `_instance`, so it must not be deleted here. This also has to come before
    // MethodId, which reads the object's class.
    const jobject target = Get(env);
    const jmethodID id = MethodId(env, method, Signature(arguments.size(), "V"));
    // `strings` owns the Java references and `values` only points at them, so both must live until
    // the call returns.
    std::vector<LocalRef<jstring>> strings;
    std::vector<jvalue> values;
    strings.reserve(arguments.size());
    values.reserve(arguments.size());
    for (const std::string_view argument : arguments) {
        strings.push_back(ToJavaString(env, argument));
        jvalue value{};
        value.l = strings.back().Get();
        values.push_back(value);
    }
    // The array form is used because the number of arguments is known only at run time.
    env.CallVoidMethodA(target, id, values.data());
    ThrowIfJavaException(env, "'" + method + "' of '" + _className + "' threw");
}

std::string JavaStaticInstance::CallStringMethod(
    JNIEnv& env, const std::string& method, std::initializer_list<std::string_view> arguments) {
    // Also covers the returned string, which is a local reference of this frame.
    LocalFrame frame(env, FrameCapacity(arguments.size()));
    const jobject target = Get(env);
    const jmethodID id = MethodId(env, method, Signature(arguments.size(), "Ljava/lang/String;"));
    std::vector<LocalRef<jstring>> strings;
    std::vector<jvalue> values;
    strings.reserve(arguments.size());
    values.reserve(arguments.size());
    for (const std::string_view argument : arguments) {
        strings.push_back(ToJavaString(env, argument));
        jvalue value{};
        value.l = strings.back().Get();
        values.push_back(value);
    }
    LocalRef<jstring> result(
        env, static_cast<jstring>(env.CallObjectMethodA(target, id, values.data())));
    // Checked before the null test: a method that threw has no usable result, and testing for null
    // first could report the wrong cause with the exception still pending.
    ThrowIfJavaException(env, "'" + method + "' of '" + _className + "' threw");
    if (!result) {
        throw JniError("'" + method + "' of '" + _className + "' returned null");
    }
    // The text is copied out before the frame and its references go away, so the caller holds
    // nothing tied to the VM.
    return ToStdString(env, result.Get());
}

}  // namespace platform

/*
 * Captures a Java class loader in a shared global reference and later resolves classes by passing
 * it to Class.forName. The two factories differ only in where the loader comes from. Each method
 * works in its own local frame: the loader outlives it through the global reference, a found class
 * by being handed out as the frame is popped.
 */
#include "platform/host/JavaClassLoader.h"

#include "platform/host/JniExceptions.h"
#include "platform/host/JniStrings.h"

#include <string>

namespace platform {

namespace {

// Plain FindClass is enough here, because JDK classes are visible from any attached thread.
LocalRef<jclass> RequireClass(JNIEnv& env, const char* name) {
    LocalRef<jclass> type(env, env.FindClass(name));
    ThrowIfJavaException(env, std::string("JDK class ") + name + " is missing");
    return type;
}

}  // namespace

JavaClassLoader JavaClassLoader::OfClass(JNIEnv& env, jclass appClass) {
    if (appClass == nullptr) {
        throw JniError("no class to take the class loader from");
    }
    LocalFrame frame(env, 4);
    LocalRef<jclass> classType = RequireClass(env, "java/lang/Class");
    const jmethodID getClassLoader =
        env.GetMethodID(classType.Get(), "getClassLoader", "()Ljava/lang/ClassLoader;");
    ThrowIfJavaException(env, "Class.getClassLoader is missing");
    // A null loader is not refused, since Java may use null to stand for the bootstrap loader.
    LocalRef<jobject> loader(env, env.CallObjectMethod(appClass, getClassLoader));
    ThrowIfJavaException(env, "reading a class's loader failed");
    return JavaClassLoader(std::make_shared<GlobalRef<jobject>>(env, loader.Get()));
}

JavaClassLoader JavaClassLoader::System(JNIEnv& env) {
    LocalFrame frame(env, 4);
    LocalRef<jclass> loaderType = RequireClass(env, "java/lang/ClassLoader");
    const jmethodID getSystem = env.GetStaticMethodID(loaderType.Get(), "getSystemClassLoader",
                                                      "()Ljava/lang/ClassLoader;");
    ThrowIfJavaException(env, "ClassLoader.getSystemClassLoader is missing");
    LocalRef<jobject> loader(env, env.CallStaticObjectMethod(loaderType.Get(), getSystem));
    ThrowIfJavaException(env, "reading the system class loader failed");
    return JavaClassLoader(std::make_shared<GlobalRef<jobject>>(env, loader.Get()));
}

LocalRef<jclass> JavaClassLoader::FindClass(JNIEnv& env, std::string_view binaryName) const {
    std::string name(binaryName);
    // Class.forName wants dots, so the JNI spelling "com/example/Host" is accepted as
    // "com.example.Host". A "$" before a nested class's name stays.
    for (char& c : name) {
        if (c == '/') {
            c = '.';
        }
    }
    const std::string context = "class '" + name + "' could not be loaded";
    if (name.empty()) {
        throw JniError(context + ": the name is empty");
    }
    // Class.forName(name, initialise, loader) accepts the binary name and any loader, the
    // bootstrap one (null) included.
    LocalFrame frame(env, 4);
    LocalRef<jclass> classType = RequireClass(env, "java/lang/Class");
    const jmethodID forName =
        env.GetStaticMethodID(classType.Get(), "forName",
                              "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
    ThrowIfJavaException(env, "Class.forName is missing");
    LocalRef<jstring> javaName = ToJavaString(env, name);
    const jobject loader = _loader ? _loader->Get() : nullptr;
    // JNI_TRUE runs the class's static initialisers on the calling thread, so their failure
    // surfaces in the check below.
    LocalRef<jclass> result(env, static_cast<jclass>(env.CallStaticObjectMethod(
                                     classType.Get(), forName, javaName.Get(), JNI_TRUE, loader)));
    ThrowIfJavaException(env, context);
    if (!result) {
        throw JniError(context + ": Class.forName returned null");
    }
    // These belong to the frame popped in the return statement. Left set, their destructors would
    // run after the pop, on references already freed; `result` gives up its own reference for the
    // same reason.
    classType.Reset();
    javaName.Reset();
    return frame.PopKeeping(result.Release());
}

}  // namespace platform

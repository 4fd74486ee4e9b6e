#pragma once
// Finds Java classes by binary name ("com.example.HostActivity") through one class loader.
//
// JNI's FindClass on a thread attached from native code searches the system class loader, which
// on a phone does not see the app's own classes; the loader is therefore captured from a class of
// the app (the class whose native method starts the module) and used from any thread later.
// Copies share the same loader.

#include "platform/host/JniRefs.h"

#include <jni.h>

#include <memory>
#include <string_view>

namespace platform {

class JavaClassLoader {
public:
    // The loader that defined `appClass`. Throws JniError.
    [[nodiscard]] static JavaClassLoader OfClass(JNIEnv& env, jclass appClass);
    // The VM's system (application class path) loader. Throws JniError.
    [[nodiscard]] static JavaClassLoader System(JNIEnv& env);

    // The class, initialised. Throws JniError naming the class, with the Java exception's
    // description (ClassNotFoundException, an error in its static initialiser, ...).
    [[nodiscard]] LocalRef<jclass> FindClass(JNIEnv& env, std::string_view binaryName) const;

private:
    explicit JavaClassLoader(std::shared_ptr<GlobalRef<jobject>> loader)
        : _loader(std::move(loader)) {}

    // Holds a null reference for the bootstrap loader (classes of the JDK only).
    std::shared_ptr<GlobalRef<jobject>> _loader;
};

}  // namespace platform

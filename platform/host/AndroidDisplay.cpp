/*
 * Goes from the activity to its window manager to the display, has the display fill a
 * DisplayMetrics object and reads the size from that object's fields. The helpers check for a Java
 * exception after each lookup or call that can raise one, because most JNI functions must not be
 * called while an exception is pending.
 */
#include "platform/host/AndroidDisplay.h"

#include "platform/host/JniError.h"
#include "platform/host/JniExceptions.h"

#include <string>

namespace platform {

namespace {

// Searches the object's runtime class, so the caller need not know which class implements an
// interface such as WindowManager.
jmethodID Method(JNIEnv& env, jobject object, const char* name, const char* signature) {
    LocalRef<jclass> type(env, env.GetObjectClass(object));
    const jmethodID id = env.GetMethodID(type.Get(), name, signature);
    ThrowIfJavaException(env, std::string("the display size: no method ") + name + signature);
    return id;
}

LocalRef<jobject> CallObject(JNIEnv& env, jobject object, const char* name, const char* signature) {
    const jmethodID id = Method(env, object, name, signature);
    LocalRef<jobject> result(env, env.CallObjectMethod(object, id));
    ThrowIfJavaException(env, std::string("the display size: ") + name + " failed");
    // A null return raises no Java exception, so it needs its own check before the result serves
    // as the next call's receiver.
    if (!result) {
        throw JniError(std::string("the display size: ") + name + " returned null");
    }
    return result;
}

// The "I" signature matches only an int field; a field of that name with another type fails the
// lookup too.
jint IntField(JNIEnv& env, jclass type, jobject object, const char* name) {
    const jfieldID id = env.GetFieldID(type, name, "I");
    ThrowIfJavaException(env, std::string("the display size: no int field ") + name);
    return env.GetIntField(object, id);
}

}  // namespace

DisplayPixels ReadRealDisplaySize(JNIEnv& env, jobject activity, const JavaClassLoader& loader) {
    if (activity == nullptr) {
        throw JniError("the display size: no activity");
    }
    // Declared before the local references so that it is destroyed after them.
    LocalFrame frame(env, 16);
    LocalRef<jobject> windowManager =
        CallObject(env, activity, "getWindowManager", "()Landroid/view/WindowManager;");
    LocalRef<jobject> display =
        CallObject(env, windowManager.Get(), "getDefaultDisplay", "()Landroid/view/Display;");
    LocalRef<jclass> metricsType = loader.FindClass(env, "android.util.DisplayMetrics");
    const jmethodID construct = env.GetMethodID(metricsType.Get(), "<init>", "()V");
    ThrowIfJavaException(env, "the display size: DisplayMetrics cannot be made");
    LocalRef<jobject> metrics(env, env.NewObject(metricsType.Get(), construct));
    ThrowIfJavaException(env, "the display size: DisplayMetrics cannot be made");
    const jmethodID getRealMetrics =
        Method(env, display.Get(), "getRealMetrics", "(Landroid/util/DisplayMetrics;)V");
    // Returns nothing and writes into `metrics`, so the fields can be read only after this call.
    env.CallVoidMethod(display.Get(), getRealMetrics, metrics.Get());
    ThrowIfJavaException(env, "the display size: getRealMetrics failed");
    const DisplayPixels pixels{IntField(env, metricsType.Get(), metrics.Get(), "widthPixels"),
                               IntField(env, metricsType.Get(), metrics.Get(), "heightPixels")};
    if (pixels.width <= 0 || pixels.height <= 0) {
        throw JniError("the display size: the display reports " + std::to_string(pixels.width) +
                       " x " + std::to_string(pixels.height) + " pixels");
    }
    return pixels;
}

}  // namespace platform

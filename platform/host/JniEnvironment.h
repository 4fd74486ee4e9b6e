#pragma once
// The process's Java VM and how native threads reach it. The VM is registered once, by the
// library's JNI_OnLoad or by a program that creates one, and outlives every thread that uses it.
//
// A thread calls Java only while attached. Threads the bridge owns attach for their whole life
// with ScopedJniAttachment (named, so that they read well in thread dumps); CurrentEnv attaches a
// stray thread on first use and detaches it when the thread ends.

#include <jni.h>

#include <string_view>

namespace platform {

class JniEnvironment {
public:
    static void SetJavaVm(JavaVM* vm);
    // Null until a VM is registered.
    [[nodiscard]] static JavaVM* Vm();

    // The calling thread's JNIEnv, attaching the thread (as a daemon) when it is not attached yet;
    // such a thread is detached when it ends. Throws JniError without a VM or when attaching fails.
    [[nodiscard]] static JNIEnv& CurrentEnv();
};

// Attaches the calling thread for the lifetime of this object, unless it is attached already;
// detaches only an attachment it made. Not movable: it belongs to one thread's stack.
class ScopedJniAttachment {
public:
    // Throws JniError without a VM or when attaching fails.
    explicit ScopedJniAttachment(std::string_view threadName);
    ~ScopedJniAttachment();
    ScopedJniAttachment(const ScopedJniAttachment&) = delete;
    ScopedJniAttachment& operator=(const ScopedJniAttachment&) = delete;

    [[nodiscard]] JNIEnv& Env() const { return *_env; }
    // Whether this object made the attachment (false: the thread was attached before).
    [[nodiscard]] bool Attached() const { return _attached; }

private:
    JNIEnv* _env = nullptr;
    bool _attached = false;
};

}  // namespace platform

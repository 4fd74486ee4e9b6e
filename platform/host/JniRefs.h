#pragma once
// Ownership of JNI references, so that none outlives its use.
//
// A thread attached from native code has no Java frame to return to, so its local references are
// freed only when it detaches: a long-lived thread (the module's main thread) must delete each
// one, or work inside a LocalFrame that frees all of them at once. Global references keep their
// object alive across threads until deleted.
//
// LocalRef and LocalFrame belong to the thread whose JNIEnv made them. A LocalRef must end before
// the LocalFrame it was made in (declare the frame first).

#include "platform/host/JniEnvironment.h"
#include "platform/host/JniError.h"

#include <jni.h>

#include <utility>

namespace platform {

// T is jobject or one of its subtypes (jclass, jstring, jthrowable, ...).
template <typename T>
class LocalRef {
public:
    LocalRef() = default;
    // Takes ownership of `ref` (may be null).
    LocalRef(JNIEnv& env, T ref) : _env(&env), _ref(ref) {}
    ~LocalRef() { Reset(); }
    LocalRef(LocalRef&& other) noexcept
        : _env(other._env), _ref(std::exchange(other._ref, nullptr)) {}
    LocalRef& operator=(LocalRef&& other) noexcept {
        if (this != &other) {
            Reset();
            _env = other._env;
            _ref = std::exchange(other._ref, nullptr);
        }
        return *this;
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    [[nodiscard]] T Get() const { return _ref; }
    [[nodiscard]] explicit operator bool() const { return _ref != nullptr; }
    // Gives up ownership: the caller deletes the reference (or returns it to Java).
    [[nodiscard]] T Release() { return std::exchange(_ref, nullptr); }
    void Reset() {
        if (_ref != nullptr) {
            _env->DeleteLocalRef(_ref);
            _ref = nullptr;
        }
    }

private:
    JNIEnv* _env = nullptr;
    T _ref = nullptr;
};

// A global reference; may be used and destroyed on any thread (destruction attaches the thread
// if it must).
template <typename T>
class GlobalRef {
public:
    GlobalRef() = default;
    // A new global reference to the object `local` refers to; null stays null. Throws JniError
    // when the VM cannot make one (out of memory).
    GlobalRef(JNIEnv& env, T local) {
        if (local != nullptr) {
            _ref = static_cast<T>(env.NewGlobalRef(local));
            if (_ref == nullptr) {
                env.ExceptionClear();
                throw JniError("the Java VM could not create a global reference");
            }
        }
    }
    ~GlobalRef() { Reset(); }
    GlobalRef(GlobalRef&& other) noexcept : _ref(std::exchange(other._ref, nullptr)) {}
    GlobalRef& operator=(GlobalRef&& other) noexcept {
        if (this != &other) {
            Reset();
            _ref = std::exchange(other._ref, nullptr);
        }
        return *this;
    }
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;

    [[nodiscard]] T Get() const { return _ref; }
    [[nodiscard]] explicit operator bool() const { return _ref != nullptr; }
    void Reset() noexcept {
        if (_ref == nullptr) {
            return;
        }
        try {
            JniEnvironment::CurrentEnv().DeleteGlobalRef(_ref);
        } catch (const JniError&) {
            // No VM any more: the process is ending and the reference with it.
        }
        _ref = nullptr;
    }

private:
    T _ref = nullptr;
};

// Frees every local reference made while it lives (JNI PushLocalFrame / PopLocalFrame).
class LocalFrame {
public:
    // `capacity`: local references the scope may hold at once. Throws JniError when the VM
    // cannot reserve them.
    LocalFrame(JNIEnv& env, jint capacity) : _env(env) {
        if (_env.PushLocalFrame(capacity) != JNI_OK) {
            _env.ExceptionClear();
            throw JniError("the Java VM could not reserve local references");
        }
    }
    ~LocalFrame() {
        if (!_popped) {
            _env.PopLocalFrame(nullptr);
        }
    }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

    // Ends the frame early, keeping one object: returns a local reference to `result` in the
    // enclosing frame (null stays null). Every other reference of the frame is freed; LocalRefs
    // made in it must already be released or reset.
    template <typename T>
    [[nodiscard]] LocalRef<T> PopKeeping(T result) {
        _popped = true;
        return LocalRef<T>(_env, static_cast<T>(_env.PopLocalFrame(result)));
    }

private:
    JNIEnv& _env;
    bool _popped = false;
};

}  // namespace platform

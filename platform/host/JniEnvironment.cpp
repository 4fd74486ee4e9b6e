#include "platform/host/JniEnvironment.h"

#include "platform/host/JniError.h"

#include <atomic>
#include <string>

namespace platform {

namespace {

// JNI 1.6 is what both desktop VMs and Android's runtime offer.
constexpr jint RequiredVersion = JNI_VERSION_1_6;

std::atomic<JavaVM*>& VmSlot() {
    static std::atomic<JavaVM*> vm{nullptr};
    return vm;
}

JavaVM& RequireVm() {
    JavaVM* vm = VmSlot().load();
    if (vm == nullptr) {
        throw JniError("no Java VM is registered in this process");
    }
    return *vm;
}

// Null when the thread is not attached.
JNIEnv* AttachedEnv(JavaVM& vm) {
    void* env = nullptr;
    const jint result = vm.GetEnv(&env, RequiredVersion);
    if (result == JNI_OK) {
        return static_cast<JNIEnv*>(env);
    }
    if (result == JNI_EDETACHED) {
        return nullptr;
    }
    throw JniError("the Java VM does not offer JNI 1.6 (GetEnv returned " + std::to_string(result) +
                   ")");
}

JNIEnv& Attach(JavaVM& vm, std::string_view threadName, bool daemon) {
    std::string name(threadName);
    JavaVMAttachArgs arguments{RequiredVersion, name.data(), nullptr};
    void* env = nullptr;
    const jint result = daemon ? vm.AttachCurrentThreadAsDaemon(&env, &arguments)
                               : vm.AttachCurrentThread(&env, &arguments);
    if (result != JNI_OK || env == nullptr) {
        throw JniError("attaching thread '" + name + "' to the Java VM failed (" +
                       std::to_string(result) + ")");
    }
    return *static_cast<JNIEnv*>(env);
}

// Detaches the thread when it ends, for threads CurrentEnv attached on their first use.
struct ThreadExitDetacher {
    JavaVM* vm = nullptr;
    ~ThreadExitDetacher() {
        if (vm != nullptr) {
            vm->DetachCurrentThread();
        }
    }
};

}  // namespace

void JniEnvironment::SetJavaVm(JavaVM* vm) {
    VmSlot().store(vm);
}

JavaVM* JniEnvironment::Vm() {
    return VmSlot().load();
}

JNIEnv& JniEnvironment::CurrentEnv() {
    JavaVM& vm = RequireVm();
    if (JNIEnv* env = AttachedEnv(vm)) {
        return *env;
    }
    thread_local ThreadExitDetacher detacher;
    JNIEnv& env = Attach(vm, "TrelkNative", /*daemon=*/true);
    detacher.vm = &vm;
    return env;
}

ScopedJniAttachment::ScopedJniAttachment(std::string_view threadName) {
    JavaVM& vm = RequireVm();
    _env = AttachedEnv(vm);
    if (_env == nullptr) {
        // A daemon: a host that forgets to stop the module must still be able to exit.
        _env = &Attach(vm, threadName, /*daemon=*/true);
        _attached = true;
    }
}

ScopedJniAttachment::~ScopedJniAttachment() {
    if (_attached) {
        if (JavaVM* vm = VmSlot().load()) {
            vm->DetachCurrentThread();
        }
    }
}

}  // namespace platform

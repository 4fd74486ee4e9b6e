/*
 * Starts the Java VM once per process and hands each caller the JNI environment of its own thread.
 * The first call creates the VM and registers it with JniEnvironment; later calls skip both steps,
 * so their class path has no effect.
 */
#include "tests/platform/host/EmbeddedJvm.h"

#include "platform/host/JniEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform::testing {

namespace {

JavaVM* CreateVm(const std::string& classPath) {
    std::string classPathOption = "-Djava.class.path=" + classPath;
    std::string checkOption = "-Xcheck:jni";
    // The options only point into the two strings above, which must therefore stay alive and
    // unchanged until JNI_CreateJavaVM returns.
    std::vector<JavaVMOption> options(2);
    options[0].optionString = classPathOption.data();
    options[1].optionString = checkOption.data();
    JavaVMInitArgs arguments{};
    arguments.version = JNI_VERSION_1_8;
    arguments.nOptions = static_cast<jint>(options.size());
    arguments.options = options.data();
    // An option the VM does not know makes creation fail instead of being dropped silently.
    arguments.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    void* env = nullptr;
    const jint result = JNI_CreateJavaVM(&vm, &env, &arguments);
    if (result != JNI_OK) {
        std::fprintf(stderr, "Creating the test Java VM failed (%d)\n", static_cast<int>(result));
        std::abort();
    }
    return vm;
}

}  // namespace

JNIEnv& EmbeddedJvmEnv(const std::string& classPath) {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the VM is registered, so
    // CurrentEnv runs only after that.
    std::call_once(once, [&] { JniEnvironment::SetJavaVm(CreateVm(classPath)); });
    return JniEnvironment::CurrentEnv();
}

}  // namespace platform::testing

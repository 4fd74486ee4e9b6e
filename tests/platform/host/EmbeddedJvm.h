#pragma once
// The test process's Java VM: created on first use with the given class path and -Xcheck:jni
// (so that a broken JNI rule prints a warning that fails the test), registered with
// JniEnvironment, and kept until the process ends, since a process can create only one. The
// calling thread is attached.

#include <jni.h>

#include <string>

namespace platform::testing {

// Aborts the test program with a message when the VM cannot be created.
JNIEnv& EmbeddedJvmEnv(const std::string& classPath);

}  // namespace platform::testing

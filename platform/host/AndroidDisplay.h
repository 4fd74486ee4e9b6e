#pragma once
// The physical size of the display an activity shows on, read the way an engine on the phone
// reads it: activity.getWindowManager().getDefaultDisplay().getRealMetrics(metrics), then the
// metrics' widthPixels and heightPixels (the whole display in its current orientation, system bars
// and cut-outs included, which is what the system's insets are measured in).
//
// Calls into the VM on the calling thread, which must be attached; frees the local references it
// makes. Every failure (a method or class missing, a Java exception, a size that is not positive)
// comes back as JniError with nothing left pending.

#include "platform/host/JavaClassLoader.h"

#include <jni.h>

namespace platform {

struct DisplayPixels {
    int width = 0;
    int height = 0;
};

// `loader` must see android.util.DisplayMetrics (the activity's loader does). Throws JniError.
[[nodiscard]] DisplayPixels ReadRealDisplaySize(JNIEnv& env, jobject activity,
                                                const JavaClassLoader& loader);

}  // namespace platform

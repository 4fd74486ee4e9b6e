/*
 * Turns the module's calls into method calls on the host activity, each made at once with the
 * calling thread's JNI environment. The void calls let a failure through to their caller, while
 * the safe-area path falls back on values the engine already holds. That path joins the insets
 * text from the host, the display sizes and the engine's own safe area. The sizes come from the
 * override when it gives some, otherwise from the activity's display, read through the stored
 * class loader.
 */
#include "jni/NativeApiManagerAndroid.h"

#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "platform/host/AndroidDisplay.h"
#include "platform/host/JniEnvironment.h"
#include "platform/host/JniError.h"

namespace trelk {

namespace {
const engine::Logger NativeApiManagerAndroidLog("NativeApiManagerAndroid");
}

// _loader copies the parameter before _hostActivity takes it by move. Members are initialised in
// declaration order, so _loader must stay declared first.
NativeApiManagerAndroid::NativeApiManagerAndroid(const HostBridgeSettings& settings,
                                                 platform::JavaClassLoader loader,
                                                 DisplaySizesSource displayOverride)
    : _loader(loader),
      _hostActivity(std::move(loader), settings.HostActivityClassName,
                    std::string(InstanceFieldName)),
      _displayOverride(std::move(displayOverride)) {
    try {
        (void)_hostActivity.Get(platform::JniEnvironment::CurrentEnv());
    } catch (const platform::JniError& error) {
        // Only a JniError is absorbed here, so an activity that is not up yet does not stop the
        // bridge from being built.
        NativeApiManagerAndroidLog.Warning("Host activity not available yet: {}", error.what());
    }
}

void NativeApiManagerAndroid::ExitArScene(const std::string& param) {
    _hostActivity.CallVoidMethod(platform::JniEnvironment::CurrentEnv(), "exitArScene", {param});
}

void NativeApiManagerAndroid::OnArModuleReady() {
    // The Java name differs from the C++ one and is looked up as text, so it must match the host's
    // method exactly.
    _hostActivity.CallVoidMethod(platform::JniEnvironment::CurrentEnv(), "onUnityReady", {});
}

void NativeApiManagerAndroid::GoToPublish(const std::string& recordJson) {
    NativeApiManagerAndroidLog.Info("GoToPublish: " + recordJson);
    _hostActivity.CallVoidMethod(platform::JniEnvironment::CurrentEnv(), "goToPublish",
                                 {recordJson});
}

void NativeApiManagerAndroid::LogEvent(const std::string& eventName,
                                       const std::string& eventDataJson) {
    _hostActivity.CallVoidMethod(platform::JniEnvironment::CurrentEnv(), "logEvent",
                                 {eventName, eventDataJson});
}

engine::Rect NativeApiManagerAndroid::GetSafeArea() {
    const engine::Rect fallback = EngineSafeArea();
    std::string insets;
    try {
        insets = _hostActivity.CallStringMethod(platform::JniEnvironment::CurrentEnv(),
                                                "getSafeInsets", {});
    } catch (const platform::JniError& error) {
        NativeApiManagerAndroidLog.Error("GetSafeArea: {}; using the engine's safe area",
                                         error.what());
        return fallback;
    }
    // The display is measured only once the insets have arrived; a failed host call has already
    // returned.
    return ComputeSafeArea(insets, CurrentDisplaySizes(), fallback, NativeApiManagerAndroidLog);
}

std::string NativeApiManagerAndroid::GetARCoreAuthToken() {
    return {};
}

DisplaySizes NativeApiManagerAndroid::CurrentDisplaySizes() {
    if (_displayOverride) {
        if (const std::optional<DisplaySizes> sizes = _displayOverride()) {
            return *sizes;
        }
    }
    // Read before the try because the handler needs them too: a 1080 x 2400 screen with an
    // unreadable display gives 1080, 2400, 1080, 2400, a scale of one.
    const int width = engine::Screen::Width();
    const int height = engine::Screen::Height();
    try {
        JNIEnv& env = platform::JniEnvironment::CurrentEnv();
        const platform::DisplayPixels display =
            platform::ReadRealDisplaySize(env, _hostActivity.Get(env), _loader);
        return DisplaySizes{width, height, display.width, display.height};
    } catch (const platform::JniError& error) {
        NativeApiManagerAndroidLog.Warning("{}; the host's insets are taken at the screen's size",
                                           error.what());
        return DisplaySizes{width, height, width, height};
    }
}

}  // namespace trelk

// The native methods of app.trelk.bridge.TrelkBridge: starting and stopping the module on its own
// main thread, host messages to NativeController, the app's lifecycle moments (pause, resume, low
// memory, quit), the display size and safe insets, and the module's log lines forwarded to the
// host. Every entry point catches at the boundary: a C++ failure becomes a Java exception of the
// calling thread, never an unwinding through the VM.

#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "jni/HostBridgeSettings.h"
#include "jni/ModuleRunner.h"
#include "jni/NativeApiManagerAndroid.h"
#include "module/core/NativeController.h"
#include "module/core/SafeArea.h"
#include "platform/host/JavaClassLoader.h"
#include "platform/host/JavaLogForwarder.h"
#include "platform/host/JniEnvironment.h"
#include "platform/host/JniExceptions.h"
#include "platform/host/JniStrings.h"

#include <jni.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace trelk {
namespace {

const engine::Logger TrelkBridgeLog("TrelkBridge");

struct DisplayState {
    int screenWidth = 0;
    int screenHeight = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    bool set = false;
    // Display pixels, as the host measures its system bars and cut-outs.
    std::optional<SafeInsets> insets;
};

// The bridge's process-wide state. Never destroyed: at process exit the VM may already be gone,
// and a running module is torn down by TrelkBridge's shutdown hook instead.
class Bridge {
public:
    static Bridge& Instance() {
        static Bridge* bridge = new Bridge();
        return *bridge;
    }

    void Start(JNIEnv& env, jclass bridgeClass, jstring hostActivityClassName,
               jstring settingsFolder, jstring preferencesFile, jstring temporaryCacheFolder) {
        RefuseOnCallbackThreads("start");
        HostBridgeSettings settings;
        settings.HostActivityClassName =
            Required(env, hostActivityClassName, "hostActivityClassName");
        const std::string settingsPath = Required(env, settingsFolder, "settingsFolder");
        const std::string preferencesPath = Required(env, preferencesFile, "preferencesFile");
        const std::string cachePath = Required(env, temporaryCacheFolder, "temporaryCacheFolder");

        std::lock_guard lock(_lifecycle);
        if (_runner) {
            throw std::logic_error("the module is running already");
        }
        // Captured here, on a thread where the host's classes are visible.
        const platform::JavaClassLoader loader =
            platform::JavaClassLoader::OfClass(env, bridgeClass);
        auto forwarder =
            std::make_shared<platform::JavaLogForwarder>(env, bridgeClass, "onNativeLog");
        engine::Log::AddSink(forwarder);

        ModuleRunnerOptions options;
        options.Module.SettingsFolder = settingsPath;
        options.Module.PreferencesFile = preferencesPath;
        options.Module.TemporaryCacheFolder = cachePath;
        options.Module.RunningOnAndroid = true;
        options.Module.IsEditor = false;
        options.Module.NativeApi = [this, settings, loader] {
            auto api = std::make_unique<NativeApiManagerAndroid>(
                settings, loader, [this] { return DisplayOverride(); });
            _api = api.get();
            return std::unique_ptr<INativeAPIManager>(std::move(api));
        };
        options.OnStart = [this] { ApplyDisplay(); };
        options.OnFrame = [this] {
            if (_displayChanged.exchange(false)) {
                ApplyDisplay();
            }
        };
        try {
            _runner = std::make_unique<ModuleRunner>(std::move(options));
        } catch (...) {
            _api = nullptr;
            // The lines about the failure reach the host before start() throws.
            engine::Log::RemoveSink(forwarder);
            forwarder.reset();
            throw;
        }
        _forwarder = std::move(forwarder);
        _running = true;
    }

    void Stop() {
        RefuseOnCallbackThreads("stop");
        std::lock_guard lock(_lifecycle);
        if (!_runner) {
            return;
        }
        _running = false;
        _runner.reset();
        _api = nullptr;
        // After the module: its teardown lines still reach the host.
        engine::Log::RemoveSink(_forwarder);
        _forwarder.reset();
    }

    [[nodiscard]] bool IsRunning() const { return _running.load(); }

    bool SendMessage(JNIEnv& env, jstring objectName, jstring method, jstring argument) {
        const std::string object = Required(env, objectName, "objectName");
        const std::string name = Required(env, method, "method");
        std::string text =
            argument != nullptr ? platform::ToStdString(env, argument) : std::string();
        if (object != NativeController::ObjectName) {
            // Never the argument: it may be the user's auth token.
            TrelkBridgeLog.Warning("Message '{}' to unknown object '{}' dropped", name, object);
            return false;
        }
        return NativeController::ReceiveMessage(name, std::move(text));
    }

    // Raises a lifecycle moment on the module's main thread; false when the module is not
    // running.
    bool RaiseLifecycle(std::function<void(engine::ApplicationLifecycle&)> raise) {
        std::lock_guard lock(_lifecycle);
        return _runner && _runner->PostLifecycle(std::move(raise));
    }

    void SetDisplaySize(int screenWidth, int screenHeight, int displayWidth, int displayHeight) {
        if (screenWidth <= 0 || screenHeight <= 0 || displayWidth <= 0 || displayHeight <= 0) {
            throw std::invalid_argument("setDisplaySize: every size must be positive");
        }
        {
            std::lock_guard lock(_displayMutex);
            _display = DisplayState{screenWidth,   screenHeight, displayWidth,
                                    displayHeight, true,         _display.insets};
        }
        _displayChanged = true;
    }

    void SetSafeInsets(int left, int top, int right, int bottom) {
        if (left < 0 || top < 0 || right < 0 || bottom < 0) {
            throw std::invalid_argument("setSafeInsets: insets must not be negative");
        }
        {
            std::lock_guard lock(_displayMutex);
            _display.insets = SafeInsets{left, right, top, bottom};
        }
        _displayChanged = true;
    }

private:
    Bridge() = default;

    static void RefuseOnCallbackThreads(const char* what) {
        if (ModuleRunner::IsOnModuleThread() ||
            platform::JavaLogForwarder::IsOnAnyDeliveryThread()) {
            throw std::logic_error(std::string(what) +
                                   "() cannot be called from a host callback or a log listener: "
                                   "it would wait for the thread it runs on");
        }
    }

    static std::string Required(JNIEnv& env, jstring text, const char* name) {
        if (text == nullptr) {
            throw std::invalid_argument(std::string(name) + " must not be null");
        }
        std::string value = platform::ToStdString(env, text);
        if (value.empty()) {
            throw std::invalid_argument(std::string(name) + " must not be empty");
        }
        return value;
    }

    // Main thread: the screen's size, then the safe area the host's insets leave on it (a new
    // size forgets the old area). The insets are in display pixels: the display's size is the
    // host's override, else what the activity's display reports (once the module's bridge to the
    // host exists), else the screen's.
    void ApplyDisplay() {
        DisplayState display;
        {
            std::lock_guard lock(_displayMutex);
            display = _display;
        }
        if (display.set) {
            engine::Screen::SetResolution(display.screenWidth, display.screenHeight);
        }
        if (!display.insets) {
            return;
        }
        const int width = engine::Screen::Width();
        const int height = engine::Screen::Height();
        DisplaySizes sizes{width, height, width, height};
        if (_api != nullptr) {
            sizes = _api->CurrentDisplaySizes();
        } else if (display.set) {
            sizes = DisplaySizes{width, height, display.displayWidth, display.displayHeight};
        }
        try {
            const engine::Rect area = SafeAreaFromInsets(*display.insets, sizes);
            engine::Screen::SetSafeArea(area);
            TrelkBridgeLog.Info("Safe area {}, {}, {} x {}", area.x, area.y, area.width,
                                area.height);
        } catch (const std::exception& error) {
            engine::Screen::ResetSafeArea();
            TrelkBridgeLog.Error(
                "The host's safe insets were refused ({}); the whole screen is the safe area",
                error.what());
        }
    }

    // Main thread: the host's setDisplaySize, when it made one: the screen as the module renders
    // it and the display the host measures in.
    std::optional<DisplaySizes> DisplayOverride() {
        const int width = engine::Screen::Width();
        const int height = engine::Screen::Height();
        std::lock_guard lock(_displayMutex);
        if (!_display.set) {
            return std::nullopt;
        }
        return DisplaySizes{width, height, _display.displayWidth, _display.displayHeight};
    }

    std::mutex _lifecycle;
    std::unique_ptr<ModuleRunner> _runner;
    std::shared_ptr<platform::JavaLogForwarder> _forwarder;
    std::atomic<bool> _running{false};
    // The module's bridge to the host while the module runs (the module owns it); used on the
    // module's thread only, set by the module's build and cleared once the runner has ended.
    NativeApiManagerAndroid* _api = nullptr;

    std::mutex _displayMutex;
    DisplayState _display;
    std::atomic<bool> _displayChanged{false};
};

// The host activity's lifecycle, forwarded as the engine's lifecycle moments.
jboolean RaiseLifecycle(JNIEnv* env, void (*raise)(engine::ApplicationLifecycle&)) {
    return platform::GuardNativeCall(
        *env, [&] { return Bridge::Instance().RaiseLifecycle(raise) ? JNI_TRUE : JNI_FALSE; },
        static_cast<jboolean>(JNI_FALSE));
}

}  // namespace
}  // namespace trelk

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    platform::JniEnvironment::SetJavaVm(vm);
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL Java_app_trelk_bridge_TrelkBridge_start(JNIEnv* env, jclass bridgeClass,
                                                               jstring hostActivityClassName,
                                                               jstring settingsFolder,
                                                               jstring preferencesFile,
                                                               jstring temporaryCacheFolder) {
    platform::GuardNativeCall(*env, [&] {
        trelk::Bridge::Instance().Start(*env, bridgeClass, hostActivityClassName, settingsFolder,
                                        preferencesFile, temporaryCacheFolder);
    });
}

JNIEXPORT void JNICALL Java_app_trelk_bridge_TrelkBridge_stop(JNIEnv* env, jclass /*bridgeClass*/) {
    platform::GuardNativeCall(*env, [&] { trelk::Bridge::Instance().Stop(); });
}

JNIEXPORT jboolean JNICALL Java_app_trelk_bridge_TrelkBridge_isRunning(JNIEnv* /*env*/,
                                                                       jclass /*bridgeClass*/) {
    return trelk::Bridge::Instance().IsRunning() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_app_trelk_bridge_TrelkBridge_sendMessage(
    JNIEnv* env, jclass /*bridgeClass*/, jstring objectName, jstring method, jstring argument) {
    return platform::GuardNativeCall(
        *env,
        [&] {
            return trelk::Bridge::Instance().SendMessage(*env, objectName, method, argument)
                       ? JNI_TRUE
                       : JNI_FALSE;
        },
        static_cast<jboolean>(JNI_FALSE));
}

JNIEXPORT void JNICALL Java_app_trelk_bridge_TrelkBridge_setSafeInsets(JNIEnv* env,
                                                                       jclass /*bridgeClass*/,
                                                                       jint left, jint top,
                                                                       jint right, jint bottom) {
    platform::GuardNativeCall(
        *env, [&] { trelk::Bridge::Instance().SetSafeInsets(left, top, right, bottom); });
}

JNIEXPORT jboolean JNICALL Java_app_trelk_bridge_TrelkBridge_pause(JNIEnv* env,
                                                                   jclass /*bridgeClass*/) {
    return trelk::RaiseLifecycle(env,
                                 [](engine::ApplicationLifecycle& app) { app.RaisePause(true); });
}

JNIEXPORT jboolean JNICALL Java_app_trelk_bridge_TrelkBridge_resume(JNIEnv* env,
                                                                    jclass /*bridgeClass*/) {
    return trelk::RaiseLifecycle(env,
                                 [](engine::ApplicationLifecycle& app) { app.RaisePause(false); });
}

JNIEXPORT jboolean JNICALL Java_app_trelk_bridge_TrelkBridge_lowMemory(JNIEnv* env,
                                                                       jclass /*bridgeClass*/) {
    return trelk::RaiseLifecycle(env,
                                 [](engine::ApplicationLifecycle& app) { app.RaiseLowMemory(); });
}

JNIEXPORT jboolean JNICALL Java_app_trelk_bridge_TrelkBridge_quit(JNIEnv* env,
                                                                  jclass /*bridgeClass*/) {
    return trelk::RaiseLifecycle(env, [](engine::ApplicationLifecycle& app) { (void)app.Quit(); });
}

JNIEXPORT void JNICALL Java_app_trelk_bridge_TrelkBridge_setDisplaySize(
    JNIEnv* env, jclass /*bridgeClass*/, jint screenWidth, jint screenHeight, jint displayWidth,
    jint displayHeight) {
    platform::GuardNativeCall(*env, [&] {
        trelk::Bridge::Instance().SetDisplaySize(screenWidth, screenHeight, displayWidth,
                                                 displayHeight);
    });
}

}  // extern "C"

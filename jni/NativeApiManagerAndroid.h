#pragma once
// The host bridge on a phone: each of the module's calls into the host is a call of a public
// method of the host activity (the object in the static field "instance" of the class the
// bridge's settings name) through JNI, synchronous, on the calling thread (the module's main
// thread, attached to the VM).
//
// The activity is looked up at construction and kept once found (a global reference); while it
// cannot be obtained (no class, no field, a null field) each call looks again. Failures, and
// exceptions thrown by the host's methods, reach the caller as platform::JniError with nothing
// left pending in the VM; GetSafeArea alone catches them, logs and returns the engine's safe area.

#include "jni/HostBridgeSettings.h"
#include "module/core/INativeAPIManager.h"
#include "module/core/SafeArea.h"
#include "platform/host/JavaClassLoader.h"
#include "platform/host/JavaStaticInstance.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trelk {

class NativeApiManagerAndroid final : public INativeAPIManager {
public:
    static constexpr std::string_view InstanceFieldName = "instance";
    // The host's own word on the rendering and the physical display resolutions, when it gave
    // one (TrelkBridge.setDisplaySize); none otherwise. Main thread.
    using DisplaySizesSource = std::function<std::optional<DisplaySizes>()>;

    // `loader` must see the host's classes. `displayOverride` empty or giving none: the screen is
    // the engine's and the display is measured from the host activity (its real display metrics).
    // A failed lookup is logged as a warning, not thrown: the calls report it.
    NativeApiManagerAndroid(const HostBridgeSettings& settings, platform::JavaClassLoader loader,
                            DisplaySizesSource displayOverride = {});

    void ExitArScene(const std::string& param) override;
    void OnArModuleReady() override;
    void GoToPublish(const std::string& recordJson) override;
    void LogEvent(const std::string& eventName, const std::string& eventDataJson) override;
    [[nodiscard]] engine::Rect GetSafeArea() override;
    [[nodiscard]] std::string GetARCoreAuthToken() override;

    // Whether the host activity has been found.
    [[nodiscard]] bool HasHostActivity() const { return _hostActivity.IsKnown(); }

    // The screen the module renders at and the physical display the host measures insets in: the
    // host's override, else the engine's screen and the activity's display. When the display
    // cannot be read (logged) the screen stands for it, so insets are taken unscaled. Main thread.
    [[nodiscard]] DisplaySizes CurrentDisplaySizes();

private:
    platform::JavaClassLoader _loader;
    platform::JavaStaticInstance _hostActivity;
    DisplaySizesSource _displayOverride;
};

}  // namespace trelk

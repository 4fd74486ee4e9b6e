#pragma once
// The module's calls into the host app. One implementation is bound in the app-wide context: the
// Android one over JNI on a phone, NativeAPIManagerEditor on the desktop. Calls are synchronous
// and made from the main thread.

#include "engine/base/math.h"

#include <string>

namespace trelk {

class INativeAPIManager {
public:
    virtual ~INativeAPIManager() = default;

    // "exitArScene": the host takes the screen back. The module always passes the empty text.
    virtual void ExitArScene(const std::string& param) = 0;
    // "onUnityReady": the host may now send commands.
    virtual void OnArModuleReady() = 0;
    // "goToPublish": the host publishes the record (JSON) and takes over the screen.
    virtual void GoToPublish(const std::string& recordJson) = 0;
    // "logEvent": the host forwards the event (parameters as one JSON object) to analytics.
    virtual void LogEvent(const std::string& eventName, const std::string& eventDataJson) = 0;
    // Screen pixels, origin bottom-left: x, y, width, height.
    [[nodiscard]] virtual engine::Rect GetSafeArea() = 0;
    // The cloud anchor service authenticates without a host token, so this is empty today.
    [[nodiscard]] virtual std::string GetARCoreAuthToken() = 0;
};

}  // namespace trelk

#pragma once
// The scene object "NativeController" on which the host calls methods by name. Each method raises
// one static event; NativeEventManager turns the events into scene loads and signals. The object
// is created by the app-wide context and lives as long as the module.
//
// Host messages arrive as (method name, text argument) through ReceiveMessage, from any thread;
// they are handled on the main thread, in arrival order, in the Input phase of the next frame.

#include "engine/scene/Component.h"
#include "module/core/NativeEvent.h"

#include <string>
#include <string_view>

namespace trelk {

class NativeController final : public engine::Component {
public:
    static constexpr std::string_view ObjectName = "NativeController";

    // Raised on the main thread. Handlers may be added and removed from any thread.
    static inline NativeEvent<const std::string&> SetFirebaseTokenEvent;
    static inline NativeEvent<> CreateSprayEvent;
    static inline NativeEvent<const std::string&> EditSprayEvent;
    static inline NativeEvent<const std::string&> LiveViewSprayEvent;
    static inline NativeEvent<const std::string&> LiveViewSprayListEvent;

    // Must be created on the main thread while the runtime's main-thread queue exists.
    NativeController();
    ~NativeController() override;

    // The live controller, or null before it exists (and after it is destroyed). Main thread.
    [[nodiscard]] static NativeController* Instance() { return _instance; }

    // Any thread. Queues the message for the main thread; false (message dropped, with a
    // warning) when no controller exists to receive it. The argument is never logged: it may be
    // the user's auth token.
    static bool ReceiveMessage(std::string method, std::string argument);

    // Main thread: runs the method named `method`. An unknown name is logged and dropped; an
    // error from a handler is logged (without the argument) and does not escape.
    void HandleMessage(const std::string& method, const std::string& argument);

    // The host's methods.
    void SetFirebaseToken(const std::string& token);
    // The template type is not used: creation always starts from an empty trelk.
    void CreateSpray(const std::string& templateType);
    void EditSpray(const std::string& trelkId);
    void LiveViewSpray(const std::string& trelkId);
    void LiveViewSprayList(const std::string& json);

private:
    static inline NativeController* _instance = nullptr;
};

}  // namespace trelk

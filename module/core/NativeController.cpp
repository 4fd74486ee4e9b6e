/*
 * Carries host messages from whichever thread they arrive on to the main thread, and from there to
 * the static events. ReceiveMessage posts a closure through a shared sender; when it runs, the
 * closure looks up the live controller and calls HandleMessage, which picks the method by name.
 * The constructor publishes the sender and the destructor withdraws it.
 */
#include "module/core/NativeController.h"

#include "engine/async/MainThreadQueue.h"
#include "engine/base/SecretRedaction.h"
#include "engine/base/log.h"

#include <atomic>
#include <memory>

namespace trelk {

namespace {

const engine::Logger NativeControllerLog("NativeController");

// How other threads reach the main thread; set while a controller lives.
std::atomic<std::shared_ptr<const engine::MainThreadQueue::Sender>>& MessageSender() {
    // Atomic because other threads load it while the main thread swaps it. A loaded pointer keeps
    // the sender alive even if the destructor clears this slot in the meantime.
    static std::atomic<std::shared_ptr<const engine::MainThreadQueue::Sender>> sender;
    return sender;
}

}  // namespace

// The controller built last becomes the instance. Without a queue it is still registered, so
// direct calls to HandleMessage work, but no sender is stored.
NativeController::NativeController() {
    _instance = this;
    if (engine::MainThreadQueue* queue = engine::MainThreadQueue::Current()) {
        MessageSender().store(
            std::make_shared<const engine::MainThreadQueue::Sender>(queue->GetSender()));
    } else {
        NativeControllerLog.Warning("No main-thread queue: host messages cannot be received");
    }
}

NativeController::~NativeController() {
    // If a newer controller has already taken over, destroying the older one must leave the newer
    // registration and its sender in place.
    if (_instance == this) {
        _instance = nullptr;
        MessageSender().store(nullptr);
    }
}

bool NativeController::ReceiveMessage(std::string method, std::string argument) {
    const auto sender = MessageSender().load();
    // The method name is copied into the closure because the warning below still needs it; the
    // argument can be moved since nothing here reads it again.
    const bool posted = sender && sender->Post([method, argument = std::move(argument)] {
        // Looked up when the closure runs, not when it is posted: the controller may be destroyed
        // in between. A true result from ReceiveMessage therefore means queued, not handled.
        if (NativeController* controller = Instance()) {
            controller->HandleMessage(method, argument);
        } else {
            NativeControllerLog.Warning("Host message '" + method +
                                        "' dropped: the controller is gone");
        }
    });
    if (!posted) {
        NativeControllerLog.Warning("Host message '" + method +
                                    "' dropped: no controller to receive it");
    }
    return posted;
}

// Names are compared exactly, including case. If a handler throws, the event's later handlers are
// skipped for this message, and the error ends here.
void NativeController::HandleMessage(const std::string& method, const std::string& argument) {
    try {
        if (method == "SetFirebaseToken") {
            SetFirebaseToken(argument);
        } else if (method == "CreateSpray") {
            CreateSpray(argument);
        } else if (method == "EditSpray") {
            EditSpray(argument);
        } else if (method == "LiveViewSpray") {
            LiveViewSpray(argument);
        } else if (method == "LiveViewSprayList") {
            LiveViewSprayList(argument);
        } else {
            NativeControllerLog.Warning("Unknown host message '" + method + "' dropped");
        }
    } catch (const std::exception& error) {
        // A handler's message could quote its input; the argument may be the auth token.
        NativeControllerLog.Error("Handling '" + method +
                                  "' failed: " + engine::RedactSecret(error.what(), argument));
    } catch (...) {
        NativeControllerLog.Error("Handling '" + method + "' failed with a non-standard exception");
    }
}

void NativeController::SetFirebaseToken(const std::string& token) {
    SetFirebaseTokenEvent.Raise(token);
}

void NativeController::CreateSpray(const std::string& /*templateType*/) {
    CreateSprayEvent.Raise();
}

void NativeController::EditSpray(const std::string& trelkId) {
    EditSprayEvent.Raise(trelkId);
}

void NativeController::LiveViewSpray(const std::string& trelkId) {
    LiveViewSprayEvent.Raise(trelkId);
}

// The text is passed on unparsed, so malformed JSON is for the handlers to detect.
void NativeController::LiveViewSprayList(const std::string& json) {
    LiveViewSprayListEvent.Raise(json);
}

}  // namespace trelk

/*
 * Turns each host call except the auth token request into a HostCall and hands it to Record, the
 * one place where the list grows and the observer is told. CallsTo and CountOf search that list by
 * exact method name, so they count everything since the last ClearCalls.
 */
#include "module/core/NativeAPIManagerEditor.h"

#include "engine/base/log.h"
#include "module/core/SafeArea.h"

#include <algorithm>

namespace trelk {

namespace {
const engine::Logger NativeAPIManagerEditorLog("NativeAPIManagerEditor");
}

void NativeAPIManagerEditor::ExitArScene(const std::string& param) {
    Record("exitArScene", {param});
}

void NativeAPIManagerEditor::OnArModuleReady() {
    Record("onUnityReady", {});
}

void NativeAPIManagerEditor::GoToPublish(const std::string& recordJson) {
    Record("goToPublish", {recordJson});
}

void NativeAPIManagerEditor::LogEvent(const std::string& eventName,
                                      const std::string& eventDataJson) {
    NativeAPIManagerEditorLog.Info("LogEvent - Name: " + eventName + ", Data: " + eventDataJson);
    Record("logEvent", {eventName, eventDataJson});
}

// Recorded under the host's inset method, but the result is the engine's own safe area and no
// insets are parsed.
engine::Rect NativeAPIManagerEditor::GetSafeArea() {
    Record("getSafeInsets", {});
    return EngineSafeArea();
}

std::string NativeAPIManagerEditor::GetARCoreAuthToken() {
    return {};
}

std::vector<HostCall> NativeAPIManagerEditor::CallsTo(const std::string& method) const {
    std::vector<HostCall> result;
    std::copy_if(_calls.begin(), _calls.end(), std::back_inserter(result),
                 [&](const HostCall& call) { return call.method == method; });
    return result;
}

size_t NativeAPIManagerEditor::CountOf(const std::string& method) const {
    return static_cast<size_t>(std::count_if(
        _calls.begin(), _calls.end(), [&](const HostCall& c) { return c.method == method; }));
}

// The call is in the list before the observer runs, so an observer that counts calls sees this one
// too. If it answers "goToPublish" by calling ExitArScene, the list reads "goToPublish",
// "exitArScene".
void NativeAPIManagerEditor::Record(std::string method, std::vector<std::string> arguments) {
    _calls.push_back(HostCall{std::move(method), std::move(arguments)});
    if (_observer) {
        // A copy: the observer may call the bridge again, which grows the list.
        const HostCall call = _calls.back();
        _observer(call);
    }
}

}  // namespace trelk

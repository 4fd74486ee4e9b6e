/*
 * Plays the host app's side of the bridge: calls from the module arrive through the bridge's
 * observer, and queued messages go back through NativeController. OnCall reports a call, takes the
 * oldest answer queued for its method and passes the messages to Send, which reports each in turn,
 * so a call comes before its answers in the event stream. The bridge is held as a raw pointer, so
 * Detach must run while the bridge still exists.
 */
#include "apps/trelk-sim/ScriptedHost.h"

#include "engine/base/Time.h"
#include "module/core/NativeController.h"

#include <fmt/core.h>

namespace trelk::sim {

ScriptedHost::ScriptedHost(EventSink sink) : _sink(std::move(sink)) {
}

ScriptedHost::~ScriptedHost() {
    Detach();
}

void ScriptedHost::Attach(NativeAPIManagerEditor& bridge) {
    // Clears the observer on an earlier bridge first; otherwise that bridge would keep calling
    // into this host.
    Detach();
    _bridge = &bridge;
    _bridge->SetObserver([this](const HostCall& call) { OnCall(call); });
}

void ScriptedHost::Detach() {
    if (_bridge != nullptr) {
        _bridge->SetObserver({});
        _bridge = nullptr;
    }
}

void ScriptedHost::AnswerNextCall(const std::string& hostMethod,
                                  std::vector<HostMessage> messages) {
    _answers[hostMethod].push_back(std::move(messages));
}

size_t ScriptedHost::PendingAnswers() const {
    size_t count = 0;
    for (const auto& [method, answers] : _answers) {
        (void)method;
        count += answers.size();
    }
    return count;
}

bool ScriptedHost::Send(const HostMessage& message) {
    std::string shown = message.method;
    // Checked first, so a secret argument never enters the event text, though ReceiveMessage still
    // gets it whole.
    if (message.secret) {
        shown += " (argument not shown)";
    } else if (!message.argument.empty()) {
        shown += " " + message.argument;
    }
    const bool delivered = NativeController::ReceiveMessage(message.method, message.argument);
    if (delivered) {
        Report("message", "message:" + message.method, "host -> " + shown);
    } else {
        Report("message", "dropped:" + message.method,
               "host -> " + shown + ": dropped, no NativeController to receive it");
    }
    return delivered;
}

// Methods not named here show no arguments. A goToPublish with a 5-byte record reads "host <-
// goToPublish (record JSON, 5 bytes)".
std::string ScriptedHost::Describe(const HostCall& call) {
    std::string text = "host <- " + call.method;
    if (call.method == "goToPublish" && !call.arguments.empty()) {
        text += fmt::format(" (record JSON, {} bytes)", call.arguments.front().size());
    } else if (call.method == "logEvent" && !call.arguments.empty()) {
        text += " " + call.arguments.front();
    } else if (call.method == "exitArScene" && !call.arguments.empty() &&
               !call.arguments.front().empty()) {
        text += fmt::format(" (argument, {} bytes)", call.arguments.front().size());
    }
    return text;
}

void ScriptedHost::OnCall(const HostCall& call) {
    Report("call", "call:" + call.method, Describe(call));
    auto found = _answers.find(call.method);
    // A method whose answers are used up keeps an empty queue in the map, so both cases mean no
    // answer.
    if (found == _answers.end() || found->second.empty()) {
        return;
    }
    // Moved out and popped before sending, so the loop does not depend on the queue if a sink
    // reaches back into this host.
    const std::vector<HostMessage> answer = std::move(found->second.front());
    found->second.pop_front();
    for (const HostMessage& message : answer) {
        Send(message);
    }
}

void ScriptedHost::Report(std::string kind, std::string step, std::string text) {
    if (_sink) {
        _sink(SimEvent{std::move(kind), std::move(step), std::move(text),
                       engine::Time::FrameCount(), engine::Time::GetTime()});
    }
}

}  // namespace trelk::sim

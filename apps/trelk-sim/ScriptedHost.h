#pragma once
// A host app played by a script, for desktop runs: it watches the module's calls into the host
// (through the desktop bridge's observer) and answers each with the messages queued for it,
// delivered through NativeController::ReceiveMessage exactly as a host app delivers them. What it
// sees and sends is reported as events, one per call or message. A message marked secret (the
// auth token) is reported by its method only; its argument never reaches an event.
//
// The runner owns the host; the module owns the bridge. Attach after the bridge exists, and
// detach (or destroy the host) before the module ends. Main thread only.

#include "module/core/NativeAPIManagerEditor.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trelk::sim {

// One thing that happened in a run, as the runner reports it.
struct SimEvent {
    // "scene", "call" (module to host), "message" (host to module), "module", "user", "check".
    std::string kind;
    // What the run's expected steps match: kind + ":" + a name, e.g. "call:onUnityReady".
    std::string step;
    // The readable line printed for it.
    std::string text;
    int64_t frame = 0;
    // Game seconds.
    double time = 0.0;
};

// A host to module message: NativeController's method name and its one text argument.
struct HostMessage {
    std::string method;
    std::string argument;
    // Reported without its argument.
    bool secret = false;
};

class ScriptedHost {
public:
    using EventSink = std::function<void(SimEvent)>;

    explicit ScriptedHost(EventSink sink);
    ~ScriptedHost();
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    void Attach(NativeAPIManagerEditor& bridge);
    void Detach();

    // The next time the module calls `hostMethod` ("onUnityReady", "exitArScene",
    // "goToPublish", ...), the host answers with `messages`, in order. Answers queue up: each
    // call takes the oldest one left for its method.
    void AnswerNextCall(const std::string& hostMethod, std::vector<HostMessage> messages);
    // Answers not used yet, over all methods.
    [[nodiscard]] size_t PendingAnswers() const;

    // Delivers at once (the module handles it in its next frame). False when no controller
    // exists to receive it; the event then says the message was dropped.
    bool Send(const HostMessage& message);

    // The readable line for a module to host call: the method, with a summary of its
    // arguments (a record is summarised by its size, not printed).
    [[nodiscard]] static std::string Describe(const HostCall& call);

private:
    void OnCall(const HostCall& call);
    void Report(std::string kind, std::string step, std::string text);

    EventSink _sink;
    NativeAPIManagerEditor* _bridge = nullptr;
    std::map<std::string, std::deque<std::vector<HostMessage>>> _answers;
};

}  // namespace trelk::sim

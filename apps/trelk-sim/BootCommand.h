#pragma once
// `trelk-sim boot`: the module's start-up and scene flow, headless, against a scripted host. The
// host waits for "onUnityReady", sends the auth token and a create command; once the creation
// scene's init flow has finished, the user leaves creation (ExitArModuleSignal); the app is
// paused and resumed, the module announces itself again and the host answers with a discover
// command; a stand-in for the publishing flow hands a small record to the host, which answers
// with a create command that goes through the transition scene; at the end the app quits. Every
// host call, host message, scene load and lifecycle moment is printed as it happens (the token
// never is); the run passes only when every expected step happened, in order and nothing else in
// between.
//
// The script waits for conditions (a scene's init flow finished, a host call made), never for a
// number of frames, so a run with the same inputs gives the same events every time; a condition
// that does not hold within the frame limit ends the run, naming what it waited for.
//
//   trelk-sim boot [--settings DIR] [--out DIR] [--frame-limit N] [--verbose]
//
// Exit codes: 0 passed, 1 a step was missing or out of order, 2 bad options or settings.

#include <string>
#include <vector>

namespace trelk::sim {

int RunBootCommand(const std::vector<std::string>& args);

}  // namespace trelk::sim

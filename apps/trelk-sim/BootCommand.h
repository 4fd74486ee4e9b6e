#pragma once
// `trelk-sim boot`: the module's start-up and scene flow, headless, against a scripted host. The
// host waits for "onUnityReady", sends the auth token and a create command; the user leaves
// creation (ExitArModuleSignal); the host answers the exit with a discover command; a stand-in
// for the publishing flow hands a small record to the host, which answers with a create command
// that goes through the transition scene. Every host call, host message and scene load is
// printed as it happens (the token never is); the run passes only when every expected step
// happened, in order and nothing else in between.
//
//   trelk-sim boot [--settings DIR] [--out DIR] [--frame-limit N] [--verbose]
//
// Exit codes: 0 passed, 1 a step was missing or out of order, 2 bad options or settings.

#include <string>
#include <vector>

namespace trelk::sim {

int RunBootCommand(const std::vector<std::string>& args);

}  // namespace trelk::sim

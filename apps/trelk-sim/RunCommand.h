#pragma once
// `trelk-sim run SCENARIO.json [--out DIR] [--verbose]`: plays a scenario (Scenario.h) on
// simulated phones against the devserver started in this process, and writes into DIR (default
// ./trelk-run): report.json (what happened, the failure if any, uploads, screenshots, timings),
// host-calls.jsonl, analytics.jsonl, log.txt, screenshots/ and each phone's folder.
//
// Exit codes: 0 every step ran, 1 a step failed (the message names the phone, the step and its
// line), 2 the scenario cannot be read or the options are wrong.

#include <string>
#include <vector>

namespace trelk::sim {

int RunRunCommand(const std::vector<std::string>& args);

}  // namespace trelk::sim

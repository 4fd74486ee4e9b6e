#pragma once
// `trelk-sim demo [--out DIR] [--scenario FILE] [--screen WxH] [--verbose]`: the main job. It
// starts the devserver in this process on a free loopback port with its data in DIR (default
// ./trelk-demo), plays the built-in scenario (scenarios/demo.json, compiled in; --scenario plays
// another one of the same shape, --screen overrides its screen size), then checks the result
// against the simulated world's ground truth and writes into DIR:
//
//   report.json, report.md   what ran, each phase's time, where each file is, the checks and
//                            whether they held, and the parts of the demo left out with why
//   screenshots/             each phone at its key moments, with the bare camera picture and
//                            the same frame drawn without the judged content beside it
//   host-calls.jsonl, analytics.jsonl, log.txt
//   devserver/, phones/      the devserver's data, each phone's storage, preferences and cache
//
// On a terminal it shows a progress bar per phase; otherwise plain lines. Exit 0 only when the
// scenario ran to its end and every check held; 1 otherwise; 2 for bad options.

#include <string>
#include <vector>

namespace trelk::sim {

int RunDemoCommand(const std::vector<std::string>& args);

// The built-in scenario's text.
[[nodiscard]] const char* BuiltInDemoScenario();

}  // namespace trelk::sim

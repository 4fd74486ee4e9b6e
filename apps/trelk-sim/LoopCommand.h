#pragma once
// `trelk-sim loop`: the engine's smallest real program. It builds a scene of spinning boxes with
// colliders and a camera, runs the frame loop headless (fixed delta, as fast as it can, or in
// real time), casts rays from the camera every frame, runs a coroutine that reports once per
// second of game time, and prints frames and timing.

#include <string>
#include <vector>

namespace trelk::sim {

// Returns the process exit code.
int RunLoopCommand(const std::vector<std::string>& args);

}  // namespace trelk::sim

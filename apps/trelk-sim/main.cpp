// trelk-sim: the desktop runner. Each sub-command is one job.
#include "apps/trelk-sim/BootCommand.h"
#include "apps/trelk-sim/DemoCommand.h"
#include "apps/trelk-sim/LoopCommand.h"
#include "apps/trelk-sim/RunCommand.h"

#include <fmt/core.h>

#include <string>
#include <vector>

namespace {

// Hands the arguments after the first to the job that the first one names and returns that job's
// result as the exit status, while a missing or unknown name prints the usage text on standard
// error and ends with status 2.
void PrintUsage() {
    fmt::print(
        stderr,
        "usage: trelk-sim COMMAND [options]\n"
        "commands:\n"
        "  demo   the main job: a trelk made on one simulated phone, found on another, against\n"
        "         the devserver started in this process; writes a report (--out DIR)\n"
        "  boot   run the module headless against a scripted host: start-up, token, create,\n"
        "         exit, discover, publish hand-over, create after publish\n"
        "  run    play a scenario file: simulated phones, their users and host apps, against\n"
        "         the devserver started in this process\n"
        "  loop   run the engine's headless frame loop on a demo scene and report timing\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage();
        return 2;
    }
    std::string command = argv[1];
    // The job sees only what follows its own name: "trelk-sim demo --out x" gives {"--out", "x"},
    // and a bare "trelk-sim demo" gives an empty list. The argc check has to come first, since
    // with fewer arguments argv + 2 would lie past the end.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "boot") {
        return trelk::sim::RunBootCommand(args);
    }
    if (command == "demo") {
        return trelk::sim::RunDemoCommand(args);
    }
    if (command == "run") {
        return trelk::sim::RunRunCommand(args);
    }
    if (command == "loop") {
        return trelk::sim::RunLoopCommand(args);
    }
    PrintUsage();
    return 2;
}

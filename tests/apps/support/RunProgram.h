#pragma once
// Runs a built program of this repository as its users do: real arguments, standard input from
// a text, standard output and error captured through files of the test's scratch folder, the
// real exit status. For the tests of the command-line tools.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace trelk::testing {

struct ProgramResult {
    int Status = -1;  // the exit code; -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// `filePrefix` names the capture files ("<prefix>.stdin", ".stdout", ".stderr"); make it unique
// per test case, e.g. from the test's name.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& filePrefix, const std::string& input = "") {
    const std::string in = filePrefix + ".stdin";
    const std::string out = filePrefix + ".stdout";
    const std::string err = filePrefix + ".stderr";
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProgramResult result;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadWholeFile(out);
    result.Err = ReadWholeFile(err);
    return result;
}

}  // namespace trelk::testing

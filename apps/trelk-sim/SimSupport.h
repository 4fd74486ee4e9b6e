#pragma once
// Pieces every trelk-sim command shares: the log sink that keeps the module's lines with the
// auth token masked, a scratch folder, the stand-in token, and where the build's settings and
// asset pack are.

#include "engine/base/log.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trelk::sim {

// Keeps the module's log lines for the report and shows errors (every line with `verbose`) on
// standard error. A line that carries the token is kept with the token masked, and noted, so
// that the run fails without spreading the secret further. Lines may come from any thread.
class SimLogSink final : public engine::ILogSink {
public:
    SimLogSink(std::string secret, bool verbose) : _secret(std::move(secret)), _verbose(verbose) {}

    void Write(engine::LogLevel level, std::string_view line) override;

    // Put before every line from now on (the phone that runs, "[A] ").
    void SetPrefix(std::string prefix);
    [[nodiscard]] std::vector<engine::LogLine> Lines() const;
    [[nodiscard]] size_t LineCount() const;
    // The index of the first line at or after `from` that contains `text`; -1 when none.
    [[nodiscard]] long FindLine(std::string_view text, size_t from) const;
    [[nodiscard]] bool SawSecret() const;

private:
    const std::string _secret;
    const bool _verbose;
    mutable std::mutex _mutex;
    std::string _prefix;
    std::vector<engine::LogLine> _lines;
    bool _sawSecret = false;
};

// Attaches a sink (console off) for its own life.
class ScopedSimLog {
public:
    explicit ScopedSimLog(std::shared_ptr<SimLogSink> sink);
    ~ScopedSimLog();
    ScopedSimLog(const ScopedSimLog&) = delete;
    ScopedSimLog& operator=(const ScopedSimLog&) = delete;

private:
    std::shared_ptr<SimLogSink> _sink;
};

// A private folder under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "trelk-sim");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

// The whole file; std::runtime_error naming it when it cannot be read.
[[nodiscard]] std::string ReadFileText(const std::filesystem::path& path);

// Stands in for the signed-in user's auth token: random, so that a leak cannot hide behind a
// value the module might print for another reason.
[[nodiscard]] std::string MakeToken(std::string_view prefix);

// The repository's settings: first the asset pack beside the executable's build tree (so a
// moved checkout still finds its own), else the one of the source tree it was built from.
[[nodiscard]] std::filesystem::path FindSettingsFolder();
// The generated asset pack of the build tree the executable lies in, else the one of the build
// it was compiled in.
[[nodiscard]] std::filesystem::path FindPackFolder();

}  // namespace trelk::sim

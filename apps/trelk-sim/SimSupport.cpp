/*
 * Supports a run with a log sink, a scratch folder, token and file functions, and the search for
 * asset folders. SimLogSink receives lines while ScopedSimLog keeps it registered, replaces the
 * secret in them and stores the result for later queries. A mutex guards its prefix, lines and
 * flag, so one thread may log while another reads. The folder searches try the executable's
 * surroundings first and fall back on the module's defaults.
 */
#include "apps/trelk-sim/SimSupport.h"

#include "engine/base/SecretRedaction.h"
#include "module/core/SettingsLoader.h"
#include "module/core/TrelkModule.h"

#include <fmt/core.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace trelk::sim {

namespace fs = std::filesystem;

void SimLogSink::Write(engine::LogLevel level, std::string_view line) {
    std::string text(line);
    std::lock_guard lock(_mutex);
    // Redacted before printing and storing, so neither shows the secret; _sawSecret remembers that
    // a line contained it.
    if (engine::ContainsSecret(text, _secret)) {
        _sawSecret = true;
        text = engine::RedactSecret(text, _secret);
    }
    text = _prefix + text;
    if (_verbose || level == engine::LogLevel::Error) {
        fmt::print(stderr, "  log {}: {}\n", engine::ToString(level), text);
    }
    _lines.push_back(engine::LogLine{level, std::move(text)});
}

void SimLogSink::SetPrefix(std::string prefix) {
    std::lock_guard lock(_mutex);
    _prefix = std::move(prefix);
}

std::vector<engine::LogLine> SimLogSink::Lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

size_t SimLogSink::LineCount() const {
    std::lock_guard lock(_mutex);
    return _lines.size();
}

long SimLogSink::FindLine(std::string_view text, size_t from) const {
    std::lock_guard lock(_mutex);
    for (size_t i = from; i < _lines.size(); ++i) {
        if (_lines[i].text.find(text) != std::string::npos) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool SimLogSink::SawSecret() const {
    std::lock_guard lock(_mutex);
    return _sawSecret;
}

ScopedSimLog::ScopedSimLog(std::shared_ptr<SimLogSink> sink) : _sink(std::move(sink)) {
    // The sink prints to stderr itself, so the log's own console output is off while it is
    // attached.
    engine::Log::SetConsoleEnabled(false);
    engine::Log::AddSink(_sink);
}

ScopedSimLog::~ScopedSimLog() {
    engine::Log::RemoveSink(_sink);
    engine::Log::SetConsoleEnabled(true);
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder under " +
                                 fs::temp_directory_path().string());
    }
    _path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error-code overload is used because an exception must not leave a destructor.
    fs::remove_all(_path, ignored);
}

std::string ReadFileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream text;
    // An empty file sets the fail state on `text`, but str() still returns an empty string.
    text << file.rdbuf();
    return text.str();
}

std::string MakeToken(std::string_view prefix) {
    std::random_device random;
    std::string token(prefix);
    for (int i = 0; i < 32; ++i) {
        // Each digit carries 4 random bits, 128 in all. The prefix "sim-" gives a token of 36
        // characters.
        token += "0123456789abcdef"[random() % 16];
    }
    return token;
}

namespace {

// The first `relative` folder holding `marker` above the executable, within five levels.
fs::path FindBesideExecutable(const fs::path& relative, const fs::path& marker) {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    fs::path folder = executable.parent_path();
    // Starts in the executable's own folder: for /b/apps/sim it looks in /b/apps, /b and then /,
    // where it stops because the root is its own parent.
    for (int up = 0; up < 5 && !folder.empty(); ++up) {
        const fs::path candidate = folder / relative;
        if (fs::exists(candidate / marker, error)) {
            return candidate;
        }
        if (folder == folder.root_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    return {};
}

}  // namespace

fs::path FindSettingsFolder() {
    // The marker file has to be there, so an assets folder without it is passed over and the
    // search goes on upwards.
    fs::path found = FindBesideExecutable(fs::path("assets") / "settings", "AppSettings.json");
    return found.empty() ? DefaultSettingsFolder() : found;
}

fs::path FindPackFolder() {
    fs::path found = FindBesideExecutable(fs::path("assets") / "pack", "catalog.json");
    return found.empty() ? DefaultAssetCatalogFolder() : found;
}

}  // namespace trelk::sim

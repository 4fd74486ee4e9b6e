/*
 * Filters each log line by level, then hands it to the console logger and to the attached sinks in
 * the order they were added. The sinks, the console switch and the minimum level sit in one shared
 * state behind one mutex, which each Log function holds for its whole call. The capturing sink
 * guards its lines with a mutex of its own, so they can be read while other threads log. A scoped
 * capture attaches such a sink when built and detaches it when destroyed.
 */
#include "engine/base/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace engine {

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    // Reached by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

namespace {

class ConsoleSink : public ILogSink {
public:
    // spdlog registers the logger under this name and throws on a duplicate, so a second
    // ConsoleSink cannot be built while the first is registered.
    ConsoleSink() : _logger(spdlog::stderr_color_mt("trelk-console")) {
        _logger->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        // Leaves the filtering to Log::Write; at spdlog's default level of info, Debug lines would
        // be dropped here even after SetMinimumLevel(Debug).
        _logger->set_level(spdlog::level::trace);
    }
    void Write(LogLevel level, std::string_view line) override {
        // The line goes in as an argument, not as the format, so braces in it are printed as they
        // are.
        _logger->log(ToSpd(level), "{}", line);
    }

private:
    static spdlog::level::level_enum ToSpd(LogLevel level) {
        switch (level) {
            case LogLevel::Debug: return spdlog::level::debug;
            case LogLevel::Info: return spdlog::level::info;
            case LogLevel::Warning: return spdlog::level::warn;
            case LogLevel::Error: return spdlog::level::err;
        }
        return spdlog::level::info;
    }
    std::shared_ptr<spdlog::logger> _logger;
};

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<ILogSink>> sinks;
    std::shared_ptr<ILogSink> console = std::make_shared<ConsoleSink>();
    bool consoleEnabled = true;
    LogLevel minimum = LogLevel::Info;
};

// Built on the first call, with thread-safe initialization, so static initializers elsewhere can
// already log.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

namespace Log {

void Write(LogLevel level, std::string_view text) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Relies on the enumerators being declared in rising severity: a minimum of Warning drops Info
    // and passes Error.
    if (level < state.minimum) {
        return;
    }
    if (state.consoleEnabled) {
        state.console->Write(level, text);
    }
    for (const auto& sink : state.sinks) {
        // The mutex is held and not recursive, so a sink must not call AddSink or RemoveSink from
        // here either.
        sink->Write(level, text);
    }
}

void AddSink(std::shared_ptr<ILogSink> sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.push_back(std::move(sink));
}

void RemoveSink(const std::shared_ptr<ILogSink>& sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Compares pointers and removes every entry for this sink; one that was not attached is
    // ignored.
    std::erase(state.sinks, sink);
}

void SetMinimumLevel(LogLevel level) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.minimum = level;
}

LogLevel MinimumLevel() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.minimum;
}

void SetConsoleEnabled(bool enabled) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.consoleEnabled = enabled;
}

}  // namespace Log

void CapturingLogSink::Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(_mutex);
    _lines.push_back({level, std::string(line)});
}

std::vector<LogLine> CapturingLogSink::Lines() const {
    std::lock_guard lock(_mutex);
    // The copy is made under the lock, so the caller can walk it while new lines arrive.
    return _lines;
}

std::vector<std::string> CapturingLogSink::Texts() const {
    std::lock_guard lock(_mutex);
    std::vector<std::string> texts;
    texts.reserve(_lines.size());
    for (const auto& line : _lines) {
        texts.push_back(line.text);
    }
    return texts;
}

bool CapturingLogSink::Contains(std::string_view fragment) const {
    // Must not lock here: Count takes the same non-recursive mutex.
    return Count(fragment) > 0;
}

bool CapturingLogSink::Contains(LogLevel level, std::string_view fragment) const {
    std::lock_guard lock(_mutex);
    return std::any_of(_lines.begin(), _lines.end(), [&](const LogLine& line) {
        return line.level == level && line.text.find(fragment) != std::string::npos;
    });
}

size_t CapturingLogSink::Count(std::string_view fragment) const {
    std::lock_guard lock(_mutex);
    // Counts matching lines, not occurrences: "a a" counts once for "a".
    return static_cast<size_t>(std::count_if(_lines.begin(), _lines.end(), [&](const LogLine& line) {
        return line.text.find(fragment) != std::string::npos;
    }));
}

void CapturingLogSink::Clear() {
    std::lock_guard lock(_mutex);
    _lines.clear();
}

ScopedLogCapture::ScopedLogCapture() : _sink(std::make_shared<CapturingLogSink>()) {
    Log::AddSink(_sink);
}

// RemoveSink waits for a write in progress, so no line reaches the sink through the log
// afterwards.
ScopedLogCapture::~ScopedLogCapture() { Log::RemoveSink(_sink); }

}  // namespace engine

#pragma once
// Logging for the engine, platform and module.
//
// Lines are plain texts at three levels (plus Debug for development noise). Classes prefix their
// own lines ("[AppController] ..." or "[TRELK] ..."); `Logger` does it for them. Sinks receive
// finished lines; the console sink is spdlog's, and tests attach a `CapturingLogSink`.
// Secrets (auth tokens, keys) must never be passed to any of these functions.
//
// Thread-safe: any thread may log; sinks are called under one lock, in the order lines arrive.

#include <fmt/core.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

[[nodiscard]] std::string_view ToString(LogLevel level);

class ILogSink {
public:
    virtual ~ILogSink() = default;
    // Called under the log's lock; must not log itself.
    virtual void Write(LogLevel level, std::string_view line) = 0;
};

namespace Log {

void Write(LogLevel level, std::string_view text);
inline void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
inline void Info(std::string_view text) { Write(LogLevel::Info, text); }
inline void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
inline void Error(std::string_view text) { Write(LogLevel::Error, text); }

template <typename... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
    Write(LogLevel::Info, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Warning(fmt::format_string<Args...> format, Args&&... args) {
    Write(LogLevel::Warning, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Error(fmt::format_string<Args...> format, Args&&... args) {
    Write(LogLevel::Error, fmt::format(format, std::forward<Args>(args)...));
}

void AddSink(std::shared_ptr<ILogSink> sink);
void RemoveSink(const std::shared_ptr<ILogSink>& sink);

// Lines below this level reach no sink. Default: Info.
void SetMinimumLevel(LogLevel level);
[[nodiscard]] LogLevel MinimumLevel();

// The console sink (spdlog, standard error) is attached by default; runners that print their own
// progress may detach it.
void SetConsoleEnabled(bool enabled);

}  // namespace Log

// Prefixes every line with "[Tag] ", as each class of the module tags its own lines.
class Logger {
public:
    explicit Logger(std::string tag) : _prefix("[" + std::move(tag) + "] ") {}

    void Debug(std::string_view text) const { Log::Write(LogLevel::Debug, _prefix + std::string(text)); }
    void Info(std::string_view text) const { Log::Write(LogLevel::Info, _prefix + std::string(text)); }
    void Warning(std::string_view text) const { Log::Write(LogLevel::Warning, _prefix + std::string(text)); }
    void Error(std::string_view text) const { Log::Write(LogLevel::Error, _prefix + std::string(text)); }

    template <typename... Args>
    void Info(fmt::format_string<Args...> format, Args&&... args) const {
        Info(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
    }
    template <typename... Args>
    void Warning(fmt::format_string<Args...> format, Args&&... args) const {
        Warning(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
    }
    template <typename... Args>
    void Error(fmt::format_string<Args...> format, Args&&... args) const {
        Error(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
    }

    [[nodiscard]] const std::string& Prefix() const { return _prefix; }

private:
    std::string _prefix;
};

struct LogLine {
    LogLevel level;
    std::string text;
};

// Keeps every line it receives, for tests to assert on. Thread-safe.
class CapturingLogSink : public ILogSink {
public:
    void Write(LogLevel level, std::string_view line) override;

    [[nodiscard]] std::vector<LogLine> Lines() const;
    // Texts only, in arrival order.
    [[nodiscard]] std::vector<std::string> Texts() const;
    [[nodiscard]] bool Contains(std::string_view fragment) const;
    [[nodiscard]] bool Contains(LogLevel level, std::string_view fragment) const;
    [[nodiscard]] size_t Count(std::string_view fragment) const;
    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<LogLine> _lines;
};

// Attaches a capturing sink for the lifetime of the object (typically one test).
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    [[nodiscard]] CapturingLogSink& Sink() { return *_sink; }
    [[nodiscard]] const CapturingLogSink& Sink() const { return *_sink; }
    [[nodiscard]] bool Contains(std::string_view fragment) const { return _sink->Contains(fragment); }
    [[nodiscard]] bool Contains(LogLevel level, std::string_view fragment) const {
        return _sink->Contains(level, fragment);
    }
    [[nodiscard]] std::vector<std::string> Texts() const { return _sink->Texts(); }

private:
    std::shared_ptr<CapturingLogSink> _sink;
};

}  // namespace engine

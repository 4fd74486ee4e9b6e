#pragma once
// Helpers for tests that watch the module from outside its thread: a host that records the
// module's calls and a log sink that can be waited on. Waits end at an event; their time limit
// only turns a missing event into a failure.

#include "engine/base/log.h"
#include "module/core/INativeAPIManager.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trelk::testing {

inline constexpr std::chrono::seconds EventWaitLimit{20};

// What a RecordingHost saw; shared with the test thread.
struct HostRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    // Whether each call ran on a module runner's main thread.
    std::vector<bool> onModuleThread;
    // Runs inside OnArModuleReady, on the module's thread.
    std::function<void()> onReady;

    // Waits until `method` has been called `count` times.
    bool WaitForCalls(const std::string& method, size_t count = 1);
};

class RecordingHost final : public INativeAPIManager {
public:
    explicit RecordingHost(std::shared_ptr<HostRecord> record) : _record(std::move(record)) {}

    void ExitArScene(const std::string& param) override { Record("exitArScene(" + param + ")"); }
    void OnArModuleReady() override;
    void GoToPublish(const std::string& json) override { Record("goToPublish(" + json + ")"); }
    void LogEvent(const std::string& name, const std::string& json) override {
        Record("logEvent(" + name + "," + json + ")");
    }
    [[nodiscard]] engine::Rect GetSafeArea() override { return {}; }
    [[nodiscard]] std::string GetARCoreAuthToken() override { return {}; }

private:
    void Record(std::string call);
    std::shared_ptr<HostRecord> _record;
};

// Keeps every line; thread-safe; never logs itself.
class WaitingLogSink final : public engine::ILogSink {
public:
    void Write(engine::LogLevel level, std::string_view line) override;
    // Waits until `count` lines contain `fragment`.
    bool WaitFor(std::string_view fragment, size_t count = 1);
    [[nodiscard]] size_t Count(std::string_view fragment) const;
    [[nodiscard]] std::vector<std::string> Lines() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
};

// Attaches a WaitingLogSink for its lifetime.
class ScopedWaitingLog {
public:
    ScopedWaitingLog() : _sink(std::make_shared<WaitingLogSink>()) { engine::Log::AddSink(_sink); }
    ~ScopedWaitingLog() { engine::Log::RemoveSink(_sink); }
    ScopedWaitingLog(const ScopedWaitingLog&) = delete;
    ScopedWaitingLog& operator=(const ScopedWaitingLog&) = delete;
    WaitingLogSink& operator*() const { return *_sink; }
    WaitingLogSink* operator->() const { return _sink.get(); }

private:
    std::shared_ptr<WaitingLogSink> _sink;
};

}  // namespace trelk::testing

/*
 * Lets a test thread wait for what the module does on other threads. Writers append under a mutex
 * and then notify; waiters recheck their condition on each notification, up to EventWaitLimit.
 */
#include "jni/test/TestSupport.h"

#include "jni/ModuleRunner.h"

#include <algorithm>

namespace trelk::testing {

// Compares the whole recorded text, so "exitArScene()" matches but "exitArScene" does not. Calls
// recorded before the wait count too.
bool HostRecord::WaitForCalls(const std::string& method, size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, EventWaitLimit, [&] {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), method)) >= count;
    });
}

void RecordingHost::OnArModuleReady() {
    Record("onUnityReady()");
    std::function<void()> hook;
    {
        std::lock_guard lock(_record->mutex);
        // Copied under the lock but run after it is released, so the hook may use the record
        // itself without deadlocking on its mutex.
        hook = _record->onReady;
    }
    if (hook) {
        hook();
    }
}

void RecordingHost::Record(std::string call) {
    {
        std::lock_guard lock(_record->mutex);
        _record->calls.push_back(std::move(call));
        // Pushed under the same lock as the call, so equal indexes in both vectors describe one
        // call.
        _record->onModuleThread.push_back(ModuleRunner::IsOnModuleThread());
    }
    _record->changed.notify_all();
}

void WaitingLogSink::Write(engine::LogLevel /*level*/, std::string_view line) {
    {
        std::lock_guard lock(_mutex);
        _lines.emplace_back(line);
    }
    _changed.notify_all();
}

bool WaitingLogSink::WaitFor(std::string_view fragment, size_t count) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, EventWaitLimit, [&] {
        return static_cast<size_t>(std::count_if(_lines.begin(), _lines.end(), [&](const auto& l) {
                   return l.find(fragment) != std::string::npos;
               })) >= count;
    });
}

size_t WaitingLogSink::Count(std::string_view fragment) const {
    std::lock_guard lock(_mutex);
    return static_cast<size_t>(std::count_if(_lines.begin(), _lines.end(), [&](const auto& l) {
        return l.find(fragment) != std::string::npos;
    }));
}

std::vector<std::string> WaitingLogSink::Lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

}  // namespace trelk::testing

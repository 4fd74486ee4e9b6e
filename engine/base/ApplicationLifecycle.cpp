#include "engine/base/ApplicationLifecycle.h"

#include "engine/base/log.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

template <typename F>
void Guarded(const char* moment, F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        Log::Error("[ApplicationLifecycle] {} callback failed: {}", moment, error.what());
    } catch (...) {
        Log::Error("[ApplicationLifecycle] {} callback failed with an unknown error", moment);
    }
}

}  // namespace

ApplicationLifecycle::Id ApplicationLifecycle::SubscribeLowMemory(Callback callback) {
    return Add({0, Kind::LowMemory, std::move(callback), {}, {}});
}

ApplicationLifecycle::Id ApplicationLifecycle::SubscribeQuitRequest(QuitRequestCallback callback) {
    return Add({0, Kind::QuitRequest, {}, std::move(callback), {}});
}

ApplicationLifecycle::Id ApplicationLifecycle::SubscribeQuitting(Callback callback) {
    return Add({0, Kind::Quitting, std::move(callback), {}, {}});
}

ApplicationLifecycle::Id ApplicationLifecycle::SubscribePause(PauseCallback callback) {
    return Add({0, Kind::Pause, {}, {}, std::move(callback)});
}

void ApplicationLifecycle::Unsubscribe(Id id) {
    std::erase_if(_entries, [id](const Entry& entry) { return entry.id == id; });
}

void ApplicationLifecycle::RaiseLowMemory() {
    for (const Entry& entry : Snapshot(Kind::LowMemory)) {
        Guarded("LowMemory", entry.callback);
    }
}

bool ApplicationLifecycle::RequestQuit() {
    bool allowed = true;
    for (const Entry& entry : Snapshot(Kind::QuitRequest)) {
        Guarded("QuitRequest", [&] {
            if (!entry.quitRequest()) {
                allowed = false;
            }
        });
    }
    return allowed;
}

void ApplicationLifecycle::RaiseQuitting() {
    for (const Entry& entry : Snapshot(Kind::Quitting)) {
        Guarded("Quitting", entry.callback);
    }
}

bool ApplicationLifecycle::Quit() {
    if (!RequestQuit()) {
        return false;
    }
    RaiseQuitting();
    return true;
}

void ApplicationLifecycle::RaisePause(bool paused) {
    for (const Entry& entry : Snapshot(Kind::Pause)) {
        Guarded("Pause", [&] { entry.pause(paused); });
    }
}

ApplicationLifecycle::Id ApplicationLifecycle::Add(Entry entry) {
    if (!entry.callback && !entry.quitRequest && !entry.pause) {
        throw std::invalid_argument("ApplicationLifecycle: empty callback");
    }
    entry.id = _nextId++;
    _entries.push_back(std::move(entry));
    return _entries.back().id;
}

std::vector<ApplicationLifecycle::Entry> ApplicationLifecycle::Snapshot(Kind kind) const {
    std::vector<Entry> result;
    std::copy_if(_entries.begin(), _entries.end(), std::back_inserter(result),
                 [kind](const Entry& entry) { return entry.kind == kind; });
    return result;
}

}  // namespace engine

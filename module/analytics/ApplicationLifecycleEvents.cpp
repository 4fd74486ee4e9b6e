/*
 * Keeps one list of callbacks for four moments of the app and runs the matching ones when a moment
 * is raised. Each subscribe method fills the one callback slot that fits its kind and hands the
 * entry to Add, whose id Unsubscribe takes back. Raising walks a copy of the matching entries in
 * order of subscription, and each call goes through Guarded, so a callback that throws does not
 * keep the next from running.
 */
#include "module/analytics/ApplicationLifecycleEvents.h"

#include "engine/base/log.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

namespace trelk {
namespace {

const engine::Logger Log("ApplicationLifecycleEvents");

template <typename F>
void Guarded(const char* moment, F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        Log.Error(std::string(moment) + " callback failed: " + error.what());
    } catch (...) {
        Log.Error(std::string(moment) + " callback failed with an unknown error");
    }
}

}  // namespace

ApplicationLifecycleEvents::Id ApplicationLifecycleEvents::SubscribeLowMemory(Callback callback) {
    return Add({0, Kind::LowMemory, std::move(callback), {}, {}});
}

ApplicationLifecycleEvents::Id ApplicationLifecycleEvents::SubscribeQuitRequest(
    QuitRequestCallback callback) {
    return Add({0, Kind::QuitRequest, {}, std::move(callback), {}});
}

ApplicationLifecycleEvents::Id ApplicationLifecycleEvents::SubscribeQuitting(Callback callback) {
    return Add({0, Kind::Quitting, std::move(callback), {}, {}});
}

ApplicationLifecycleEvents::Id ApplicationLifecycleEvents::SubscribePause(PauseCallback callback) {
    return Add({0, Kind::Pause, {}, {}, std::move(callback)});
}

void ApplicationLifecycleEvents::Unsubscribe(Id id) {
    std::erase_if(_entries, [id](const Entry& entry) { return entry.id == id; });
}

void ApplicationLifecycleEvents::RaiseLowMemory() {
    for (const Entry& entry : Snapshot(Kind::LowMemory)) {
        Guarded("LowMemory", entry.callback);
    }
}

// Every callback is asked even after one has refused, since a refusal only clears the flag. A
// callback that throws leaves the flag as it was: the answers true, throw, true give true. With no
// subscribers the quit is allowed.
bool ApplicationLifecycleEvents::RequestQuit() {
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

void ApplicationLifecycleEvents::RaiseQuitting() {
    for (const Entry& entry : Snapshot(Kind::Quitting)) {
        Guarded("Quitting", entry.callback);
    }
}

void ApplicationLifecycleEvents::RaisePause(bool paused) {
    for (const Entry& entry : Snapshot(Kind::Pause)) {
        Guarded("Pause", [&] { entry.pause(paused); });
    }
}

ApplicationLifecycleEvents::Id ApplicationLifecycleEvents::Add(Entry entry) {
    if (!entry.callback && !entry.quitRequest && !entry.pause) {
        throw std::invalid_argument("ApplicationLifecycleEvents: empty callback");
    }
    entry.id = _nextId++;
    _entries.push_back(std::move(entry));
    return _entries.back().id;
}

// The copy lets a callback subscribe or unsubscribe while its moment is raised without upsetting
// the loop. An entry removed meanwhile is still called in that round; a new one waits for the
// next.
std::vector<ApplicationLifecycleEvents::Entry> ApplicationLifecycleEvents::Snapshot(
    Kind kind) const {
    std::vector<Entry> result;
    std::copy_if(_entries.begin(), _entries.end(), std::back_inserter(result),
                 [kind](const Entry& entry) { return entry.kind == kind; });
    return result;
}

}  // namespace trelk

#pragma once
// An event that UI components raise (a button's click, a toggle's change, a view's moments) and
// anyone may listen to. Listeners run synchronously in the order they were added; listeners
// added or removed while the event is being raised take effect from the next raise. An exception
// escaping a listener is logged and the remaining listeners still run.
//
// Listeners are removed with the id AddListener returned, or all at once. A listener that
// captures a scene object should capture a Handle and check it, since the event may outlive it.

#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
void LogUiListenerError(std::string_view what);
}

template <typename... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = uint64_t;

    ListenerId AddListener(Listener listener) {
        const ListenerId id = _nextId++;
        _listeners.emplace_back(id, std::move(listener));
        return id;
    }
    // False when no listener has this id.
    bool RemoveListener(ListenerId id) {
        return std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; }) > 0;
    }
    void RemoveAllListeners() { _listeners.clear(); }
    [[nodiscard]] size_t ListenerCount() const { return _listeners.size(); }

    void Invoke(Args... args) {
        const auto snapshot = _listeners;
        for (const auto& [id, listener] : snapshot) {
            if (!listener) {
                continue;
            }
            try {
                listener(args...);
            } catch (const std::exception& error) {
                detail::LogUiListenerError(error.what());
            } catch (...) {
                detail::LogUiListenerError("a non-standard exception");
            }
        }
    }

private:
    std::vector<std::pair<ListenerId, Listener>> _listeners;
    ListenerId _nextId = 1;
};

}  // namespace engine

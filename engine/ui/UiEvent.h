#pragma once
// An event that UI components raise (a button's click, a toggle's change, a view's moments) and
// anyone may listen to: an engine::Event (engine/base/Event.h) whose handler exceptions are
// logged ("[UI] ...") while the remaining handlers still run. Subscribe returns a Connection that
// the listener keeps; changes during a raise take effect after it, as for every Event.
//
// A handler that captures a scene object should capture a Handle and check it, since the event
// may outlive it.

#include "engine/base/Event.h"

#include <exception>

namespace engine {

namespace detail {
void LogUiListenerError(const std::exception_ptr& error);
}

template <typename... Args>
class UiEvent : public Event<Args...> {
public:
    UiEvent()
        : Event<Args...>([](const std::exception_ptr& error, Args...) {
              detail::LogUiListenerError(error);
          }) {}
};

}  // namespace engine

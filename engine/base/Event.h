#pragma once
// One event and its handlers, the engine's single callback form (EnTT's signal and sink). The
// owner keeps an Event<Args...> and raises it; whoever only listens is handed its EventView, which
// subscribes but cannot raise. Subscribe returns a Connection (engine/base/Connection.h) that
// ends the subscription when released or destroyed, so a listener keeps it as a member:
//
// clang-format off
//   class Door { public: EventView<int>& Opened() { return _opened; } ... Event<int> _opened; };
//   _onOpened = door.Opened().Subscribe([this](int floor) { ... });   // released with _onOpened
//   _opened.Raise(3);                                                 // inside Door
// clang-format on
//
// Rules (as the SignalBus's):
// - Raise calls every handler, in subscription order, before it returns.
// - Subscriptions made or released while the event is being raised (by a handler or code it
//   calls) take effect when the outermost raise of that event returns: the running raise calls
//   exactly the handlers it started with, so a handler released during a raise still gets it.
// - An exception from a handler: by default it leaves Raise at once and reaches the raiser; the
//   remaining handlers of that raise are not called and the event stays consistent. An event
//   made with an error handler gives it the exception (and the arguments) instead and goes on
//   with the next handler; UI events log that way (UiEvent), so do scene events.
// - The event may be destroyed or moved during its own raise (a handler destroying the owner):
//   the raise finishes with the handlers it started with.
// - Main thread only, no locks. Handlers may raise other events, or the same one, re-entrantly.

#include "engine/base/Connection.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

template <typename... Args>
class EventCore final : public Connectable {
public:
    using Handler = std::function<void(Args...)>;
    using ErrorHandler = std::function<void(const std::exception_ptr&, Args...)>;

    struct Slot {
        std::uint64_t id = 0;
        Handler handler;
    };

    std::uint64_t Add(Handler handler) {
        const std::uint64_t id = _nextId++;
        if (raising > 0) {
            _pending.push_back({id, std::move(handler)});
        } else {
            slots.push_back({id, std::move(handler)});
        }
        return id;
    }

    void Disconnect(const void* /*key*/, std::uint64_t id) override {
        if (raising > 0) {
            _pending.push_back({id, {}});
            return;
        }
        std::erase_if(slots, [id](const Slot& slot) { return slot.id == id; });
    }

    void DisconnectAll() {
        if (raising > 0) {
            for (const Slot& slot : slots) {
                _pending.push_back({slot.id, {}});
            }
            for (size_t i = 0, n = _pending.size(); i < n; ++i) {
                if (_pending[i].handler) {
                    _pending.push_back({_pending[i].id, {}});
                }
            }
            return;
        }
        slots.clear();
    }

    // Applies the changes asked for during the raise that just ended, in the order asked.
    void ApplyPending() {
        std::vector<Slot> changes = std::move(_pending);
        _pending.clear();
        for (Slot& change : changes) {
            if (change.handler) {
                slots.push_back(std::move(change));
            } else {
                std::erase_if(slots, [id = change.id](const Slot& slot) { return slot.id == id; });
            }
        }
    }

    std::vector<Slot> slots;  // subscription order; frozen while raising > 0
    ErrorHandler onError;
    int raising = 0;  // depth of nested raises

private:
    std::vector<Slot> _pending;  // a handler: an addition; none: a removal of that id
    std::uint64_t _nextId = 1;
};

}  // namespace detail

// The listening side of an Event: subscribe, count. What an owner hands out to listeners.
template <typename... Args>
class EventView {
public:
    using Handler = std::function<void(Args...)>;

    // The handler stays subscribed as long as the returned Connection.
    [[nodiscard]] Connection Subscribe(Handler handler) {
        detail::EventCore<Args...>& core = Core();
        const std::uint64_t id = core.Add(std::move(handler));
        return Connection(std::weak_ptr<detail::Connectable>(_core), nullptr, id);
    }

    // Handlers the next raise would call if it started now (during a raise: the ones it started
    // with).
    [[nodiscard]] std::size_t HandlerCount() const { return _core ? _core->slots.size() : 0; }

protected:
    EventView() = default;
    ~EventView() = default;
    EventView(EventView&&) noexcept = default;
    EventView& operator=(EventView&&) noexcept = default;

    detail::EventCore<Args...>& Core() {
        if (!_core) {
            _core = std::make_shared<detail::EventCore<Args...>>();
        }
        return *_core;
    }

    std::shared_ptr<detail::EventCore<Args...>> _core;
};

template <typename... Args>
class Event : public EventView<Args...> {
public:
    using ErrorHandler = typename detail::EventCore<Args...>::ErrorHandler;

    Event() = default;
    // Handler exceptions go to `onError` and the raise goes on with the next handler.
    explicit Event(ErrorHandler onError) { this->Core().onError = std::move(onError); }
    ~Event() = default;
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The subscribe-only side, for owners that hand the event out.
    [[nodiscard]] EventView<Args...>& View() { return *this; }

    void Raise(Args... args) {
        if (!this->_core) {
            return;
        }
        // Held here so that the raise survives the event's destruction by a handler.
        std::shared_ptr<detail::EventCore<Args...>> core = this->_core;
        struct RaiseScope {
            detail::EventCore<Args...>& core;
            explicit RaiseScope(detail::EventCore<Args...>& c) : core(c) { ++core.raising; }
            ~RaiseScope() {
                if (--core.raising == 0) {
                    core.ApplyPending();
                }
            }
            RaiseScope(const RaiseScope&) = delete;
            RaiseScope& operator=(const RaiseScope&) = delete;
        } scope(*core);
        // The list is frozen while raising, so indices stay valid through re-entrant raises.
        const std::size_t count = core->slots.size();
        for (std::size_t i = 0; i < count; ++i) {
            const auto& handler = core->slots[i].handler;
            if (!core->onError) {
                handler(args...);
                continue;
            }
            try {
                handler(args...);
            } catch (...) {
                core->onError(std::current_exception(), args...);
            }
        }
    }

    // Ends every subscription (during a raise: after it). Their Connections become no-ops.
    void DisconnectAll() {
        if (this->_core) {
            this->_core->DisconnectAll();
        }
    }
};

}  // namespace engine

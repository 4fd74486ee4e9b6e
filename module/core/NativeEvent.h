#pragma once
// A list of handlers for one kind of host message. Handlers are identified by (instance, member
// function), so removing with the same pair removes exactly that handler. Adding and removing are
// safe from any thread: the list is an immutable snapshot swapped in with compare-and-swap, so a
// concurrent change is retried rather than lost. Raising calls the handlers of the snapshot taken
// when it starts, in the order they were added, on the raising thread (the main thread for host
// messages, see NativeController).

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace trelk {

template <typename... Args>
class NativeEvent {
public:
    NativeEvent() = default;
    NativeEvent(const NativeEvent&) = delete;
    NativeEvent& operator=(const NativeEvent&) = delete;

    // `instance` must stay alive while added. Adding a pair that is present already does nothing
    // and returns false, so a handler never runs twice for one message.
    template <typename C>
    bool Add(C* instance, void (C::*method)(Args...)) {
        auto handler = std::make_shared<const MemberHandler<C>>(instance, method);
        return Update([&](const List& current, List& next) {
            for (const auto& existing : current) {
                if (existing->Same(*handler)) {
                    return false;
                }
            }
            next = current;
            next.push_back(handler);
            return true;
        });
    }

    // False when the pair was not added.
    template <typename C>
    bool Remove(C* instance, void (C::*method)(Args...)) {
        const MemberHandler<C> probe(instance, method);
        return Update([&](const List& current, List& next) {
            bool found = false;
            next.reserve(current.size());
            for (const auto& existing : current) {
                if (!found && existing->Same(probe)) {
                    found = true;
                } else {
                    next.push_back(existing);
                }
            }
            return found;
        });
    }

    // Calls every handler; a handler's exception leaves at once and reaches the caller. No handler:
    // nothing happens.
    void Raise(Args... args) const {
        const std::shared_ptr<const List> snapshot = _handlers.load(std::memory_order_acquire);
        if (!snapshot) {
            return;
        }
        for (const auto& handler : *snapshot) {
            handler->Call(args...);
        }
    }

    [[nodiscard]] size_t HandlerCount() const {
        const auto snapshot = _handlers.load(std::memory_order_acquire);
        return snapshot ? snapshot->size() : 0;
    }

private:
    struct Handler {
        virtual ~Handler() = default;
        virtual void Call(Args... args) const = 0;
        [[nodiscard]] virtual bool Same(const Handler& other) const = 0;
    };

    template <typename C>
    struct MemberHandler final : Handler {
        MemberHandler(C* instance_, void (C::*method_)(Args...))
            : instance(instance_), method(method_) {}
        void Call(Args... args) const override { (instance->*method)(args...); }
        [[nodiscard]] bool Same(const Handler& other) const override {
            const auto* member = dynamic_cast<const MemberHandler*>(&other);
            return member != nullptr && member->instance == instance && member->method == method;
        }
        C* instance;
        void (C::*method)(Args...);
    };

    using List = std::vector<std::shared_ptr<const Handler>>;

    // `change(current, next)` fills `next` from `current` and says whether anything changed; it
    // is retried when another thread swapped the list meanwhile.
    template <typename Change>
    bool Update(Change&& change) {
        std::shared_ptr<const List> current = _handlers.load(std::memory_order_acquire);
        for (;;) {
            static const List empty;
            auto next = std::make_shared<List>();
            if (!change(current ? *current : empty, *next)) {
                return false;
            }
            std::shared_ptr<const List> desired = std::move(next);
            if (_handlers.compare_exchange_weak(current, desired, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
                return true;
            }
        }
    }

    std::atomic<std::shared_ptr<const List>> _handlers;
};

}  // namespace trelk

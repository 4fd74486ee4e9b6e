#pragma once
// A subscription of a function (a lambda, a free function) to one signal of a SignalBus. The
// handle is its only identity: it unsubscribes when released or destroyed, so a component keeps it
// as a member and the subscription ends with the component. Safe to outlive the bus (it then
// does nothing). Move-only; main thread only.

#include <cstdint>
#include <memory>
#include <typeindex>

namespace engine {

namespace detail {
class SignalBusCore;
}

class SignalSubscription {
public:
    SignalSubscription() = default;
    ~SignalSubscription() { Release(); }
    SignalSubscription(SignalSubscription&& other) noexcept;
    SignalSubscription& operator=(SignalSubscription&& other) noexcept;
    SignalSubscription(const SignalSubscription&) = delete;
    SignalSubscription& operator=(const SignalSubscription&) = delete;

    // Unsubscribes now (during a fire of the signal: after that fire). Idempotent.
    void Release();
    // True until released, moved from, or its bus is destroyed.
    [[nodiscard]] bool IsActive() const;

private:
    friend class SignalBus;
    SignalSubscription(std::weak_ptr<detail::SignalBusCore> core, std::type_index signal,
                       uint64_t id)
        : _core(std::move(core)), _signal(signal), _id(id) {}

    std::weak_ptr<detail::SignalBusCore> _core;
    std::type_index _signal = typeid(void);
    uint64_t _id = 0;  // 0: released
};

}  // namespace engine

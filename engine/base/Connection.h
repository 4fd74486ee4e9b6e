#pragma once
// A subscription's handle: it ends the subscription when released or destroyed, so whoever
// subscribes keeps the Connection as a member and the subscription ends with its owner (no ids
// or flags kept by hand). Made by Event::Subscribe (engine/base/Event.h) and SignalBus::Subscribe.
// Move-only; a default-made or moved-from Connection is released. Safe to outlive what it
// connects to (it then does nothing). Released during a raise or fire of what it is connected
// to, it takes effect when that raise returns (the running raise still calls it). Main thread
// only.

#include <cstdint>
#include <memory>

namespace engine {

namespace detail {
// What a Connection releases: one subscription of an event or of a bus's signal, by key and id.
class Connectable {
public:
    virtual void Disconnect(const void* key, std::uint64_t id) = 0;

protected:
    ~Connectable() = default;
};
}  // namespace detail

class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::Connectable> target, const void* key, std::uint64_t id)
        : _target(std::move(target)), _key(key), _id(id) {}
    ~Connection() { Release(); }
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Ends the subscription now (during a raise of its event: after that raise). Idempotent.
    void Release();
    // True until released or moved from, and while what it connects to exists.
    [[nodiscard]] bool IsConnected() const { return _id != 0 && !_target.expired(); }

private:
    std::weak_ptr<detail::Connectable> _target;
    const void* _key = nullptr;  // which list of the target (a bus's signal); events use none
    std::uint64_t _id = 0;       // 0: released
};

}  // namespace engine

#pragma once
// Cooperative cancellation of frame waits. A source owns the flag; tokens are cheap copies that
// read it. A default token is never cancelled. The flag is atomic, so any thread may cancel;
// waits observe it on the main thread, no later than the next Coroutines phase.

#include <atomic>
#include <memory>
#include <stdexcept>

namespace engine {

// Thrown into a coroutine whose wait was cancelled, so the code after the wait never runs.
// Not an error: Forget does not report it.
class OperationCanceledException : public std::runtime_error {
public:
    OperationCanceledException() : std::runtime_error("The operation was canceled") {}
    explicit OperationCanceledException(const char* what) : std::runtime_error(what) {}
};

class CancellationToken {
public:
    CancellationToken() = default;

    [[nodiscard]] bool IsCancellationRequested() const {
        return _flag && _flag->load(std::memory_order_acquire);
    }
    // False for the default token, which can never be cancelled.
    [[nodiscard]] bool CanBeCanceled() const { return _flag != nullptr; }

    // Throws OperationCanceledException when cancellation was requested.
    void ThrowIfCancellationRequested() const {
        if (IsCancellationRequested()) {
            throw OperationCanceledException();
        }
    }

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<std::atomic<bool>> flag) : _flag(std::move(flag)) {}

    std::shared_ptr<std::atomic<bool>> _flag;
};

class CancellationTokenSource {
public:
    CancellationTokenSource() : _flag(std::make_shared<std::atomic<bool>>(false)) {}

    // Idempotent; tokens handed out before and after all see it.
    void Cancel() { _flag->store(true, std::memory_order_release); }
    [[nodiscard]] bool IsCancellationRequested() const {
        return _flag->load(std::memory_order_acquire);
    }
    [[nodiscard]] CancellationToken Token() const { return CancellationToken(_flag); }

private:
    std::shared_ptr<std::atomic<bool>> _flag;
};

}  // namespace engine

#pragma once
// The handle of one asynchronous catalogue operation (a load, an instantiation, a cache check, a
// download, a catalogue update). It reports a status, the failure reason and the result:
//
//   AssetOperation<std::shared_ptr<Sprite>> op = catalog.LoadAsset<Sprite>("Sheet[cat]");
//   co_await op;                        // or: op.Completed([](const auto& done) { ... });
//   if (op.Succeeded()) { use(op.Result()); } else { Log::Warning(op.Error()); }
//
// - Operations complete on the main thread. One that can answer at once (a known failure, an
//   asset already loaded) is done when it is returned; `IsDone()` tells.
// - A failed operation never throws at its caller: Status() is Failed, Error() names the entry
//   and the reason, and Result() is the empty value (null pointer, empty list, empty handle).
// - Any number of coroutines may await the same handle; handles are cheap shared copies.
// - What a successful load holds in the catalogue stays held until AssetCatalog::Release (or
//   AssetCatalog::ReleaseToOrigin, which finds the catalogue through the operation).
// Main thread only.

#include "engine/assets/AssetError.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

enum class AssetStatus { Running, Succeeded, Failed };

namespace detail {

class AssetOperationStateBase;

// What started an operation and takes its release: the catalogue's shared state, which lives on
// while the catalogue's tasks finish. Operations hold it weakly, so a release can find its own
// catalogue, and a catalogue made later at the same address is never mistaken for it.
class AssetOperationOwner {
public:
    virtual void ReleaseOperation(AssetOperationStateBase& state) = 0;

protected:
    ~AssetOperationOwner() = default;
};

class AssetOperationStateBase {
public:
    virtual ~AssetOperationStateBase() = default;

    AssetStatus status = AssetStatus::Running;
    std::string error;
    std::optional<AssetErrorKind> errorKind;
    // Catalogue bookkeeping: the entry keys whose references this operation holds, and whether
    // Release was asked for (before or after completion).
    std::vector<std::string> heldKeys;
    bool releaseRequested = false;
    bool released = false;
    // The catalogue that started the operation; empty once that catalogue's state is gone.
    std::weak_ptr<AssetOperationOwner> owner;

    // Owners of the result (a shared_ptr result only; 0 otherwise), now and as the operation
    // completed, before any waiter or callback could take a copy: what the asset layer itself
    // holds, for the caching layer to tell whether anyone else still uses the asset.
    [[nodiscard]] virtual long ResultUseCount() const { return 0; }
    long resultUseCountAtFinish = 0;

    void AddWaiter(std::coroutine_handle<> waiter) { _waiters.push_back(waiter); }
    void AddCallback(std::function<void()> callback) { _callbacks.push_back(std::move(callback)); }
    // Marks the operation done and resumes its waiters, then runs its callbacks, in the order
    // they came.
    void Finish(AssetStatus finalStatus);

private:
    std::vector<std::coroutine_handle<>> _waiters;
    std::vector<std::function<void()>> _callbacks;
};

template <typename T>
struct IsSharedPointer : std::false_type {};
template <typename T>
struct IsSharedPointer<std::shared_ptr<T>> : std::true_type {};

template <typename T>
class AssetOperationState final : public AssetOperationStateBase {
public:
    T result{};

    [[nodiscard]] long ResultUseCount() const override {
        if constexpr (IsSharedPointer<T>::value) {
            return result.use_count();
        } else {
            return 0;
        }
    }
};

[[noreturn]] void AssetOperationContractFailure(const char* message);

}  // namespace detail

template <typename T>
class AssetOperation {
public:
    using ResultType = T;

    AssetOperation() = default;
    explicit AssetOperation(std::shared_ptr<detail::AssetOperationState<T>> state)
        : _state(std::move(state)) {}

    [[nodiscard]] bool IsValid() const { return _state != nullptr; }
    [[nodiscard]] bool IsDone() const { return State().status != AssetStatus::Running; }
    [[nodiscard]] AssetStatus Status() const { return State().status; }
    [[nodiscard]] bool Succeeded() const { return State().status == AssetStatus::Succeeded; }
    // Empty unless failed.
    [[nodiscard]] const std::string& Error() const { return State().error; }
    [[nodiscard]] std::optional<AssetErrorKind> ErrorKind() const { return State().errorKind; }
    // Valid once done; the empty value after a failure.
    [[nodiscard]] const T& Result() const {
        if (!IsDone()) {
            detail::AssetOperationContractFailure(
                "AssetOperation::Result called before the operation completed");
        }
        return _state->result;
    }

    // Runs `callback` when the operation completes, or at once when it has.
    void Completed(std::function<void(const AssetOperation&)> callback) const {
        if (IsDone()) {
            callback(*this);
            return;
        }
        _state->AddCallback([handle = *this, callback = std::move(callback)] { callback(handle); });
    }

    // `co_await op` waits for completion and gives the handle back.
    struct Awaiter {
        std::shared_ptr<detail::AssetOperationState<T>> state;
        bool await_ready() const noexcept { return state->status != AssetStatus::Running; }
        void await_suspend(std::coroutine_handle<> waiter) const { state->AddWaiter(waiter); }
        AssetOperation await_resume() const { return AssetOperation(state); }
    };
    Awaiter operator co_await() const {
        (void)State();
        return Awaiter{_state};
    }

    [[nodiscard]] const std::shared_ptr<detail::AssetOperationState<T>>& StatePointer() const {
        return _state;
    }

private:
    const detail::AssetOperationState<T>& State() const {
        if (!_state) {
            detail::AssetOperationContractFailure("AssetOperation: the handle is empty");
        }
        return *_state;
    }

    std::shared_ptr<detail::AssetOperationState<T>> _state;
};

}  // namespace engine

#pragma once
// The signal bus: services and components talk through typed signals instead of calling each
// other. A signal is a C++ type (a struct whose fields are the payload, an empty struct when there
// is none); its readable name is TypeName<T>() (a static `Name` member or the demangled type).
//
// clang-format off
//   bus.DeclareSignal<ExitArModuleSignal>(MissingSubscriberPolicy::Required);
//   _onExit = bus.Subscribe<ExitArModuleSignal>(this, &AppController::UnloadArModule);  // Initialize
//   bus.Unsubscribe<ExitArModuleSignal>(this, &AppController::UnloadArModule);  // Dispose
//   // A handler stays subscribed as long as the Connection it returns (here _onToken):
//   _onToken = bus.Subscribe<TokenSignal>([this](const TokenSignal& s) { ... });
//   bus.Fire(ExitArModuleSignal{});
// clang-format on
//
// Rules:
// - A signal is declared once with its missing-subscriber policy before it is fired or subscribed;
//   using an undeclared signal throws UndeclaredSignalError naming it. Declaring again with the
//   same policy does nothing (installers may share a signal); with another policy it throws.
// - Fire is synchronous: every handler runs, in subscription order, before Fire returns. With no
//   subscriber, a Required signal logs one warning naming the signal; an Optional one is silent.
// - A member handler is identified by (instance, member function): Unsubscribe with the same pair
//   removes exactly that handler; subscribing the same pair twice throws SignalError. Every
//   Subscribe returns a Connection (engine/base/Connection.h) that also ends it when released.
//   Unsubscribing a pair that is not subscribed returns false and changes nothing, so a Dispose
//   may run after an Initialize that never subscribed. Handlers take the signal by const
//   reference (or nothing, for signals they only need to notice).
// - Subscribe and Unsubscribe made while that signal is being fired (by its handlers, or by code
//   they call) take effect when the outermost fire of that signal returns: the fire that is
//   running calls exactly the handlers it started with. So an object that unsubscribes during a
//   fire still gets that fire and must stay alive until it returns; the engine defers destruction
//   to the end of the frame, and scene loads started from a handler must be deferred likewise.
// - An exception thrown by a handler leaves Fire at once and reaches the code that fired; the
//   remaining handlers of that fire are not called (the caller sees the failure and decides, as
//   with any call it makes). The bus stays consistent: pending subscription changes are applied
//   and the next fire behaves normally.
// - Main thread only, no locks. Handlers may fire other signals (or the same one) re-entrantly.
//   The bus must outlive every fire that runs on it.

#include "engine/base/Connection.h"
#include "engine/di/SignalErrors.h"
#include "engine/di/TypeName.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

namespace engine {

enum class MissingSubscriberPolicy {
    Required,  // firing with no subscriber logs a warning
    Optional,  // firing with no subscriber is silently ignored
};

namespace detail {

class SignalBusCore;

// One subscriber of one signal type, invoked with a pointer to that type.
class SignalHandler {
public:
    virtual ~SignalHandler() = default;
    virtual void Invoke(const void* signal) = 0;
    // Member handlers: the same instance and member function. Function handlers are known by id.
    [[nodiscard]] virtual bool SameTarget(const SignalHandler& other) const = 0;

    uint64_t id = 0;
};

// The class a member function belongs to, const-qualified for const member functions, so that
// a handler subscribed through a derived pointer is the same handler as through a base pointer.
template <typename TMethod>
struct MethodOwnerOf;
template <typename R, typename C, typename... A>
struct MethodOwnerOf<R (C::*)(A...)> {
    using Type = C;
};
template <typename R, typename C, typename... A>
struct MethodOwnerOf<R (C::*)(A...) const> {
    using Type = const C;
};
template <typename R, typename C, typename... A>
struct MethodOwnerOf<R (C::*)(A...) noexcept> {
    using Type = C;
};
template <typename R, typename C, typename... A>
struct MethodOwnerOf<R (C::*)(A...) const noexcept> {
    using Type = const C;
};
template <typename TMethod>
using MethodOwner = typename MethodOwnerOf<TMethod>::Type;

template <typename TMethod, typename TSignal>
concept SignalMethod = std::is_member_function_pointer_v<TMethod> && requires {
    typename MethodOwner<TMethod>;
} &&(std::invocable<TMethod, MethodOwner<TMethod>&, const TSignal&> ||
     std::invocable<TMethod, MethodOwner<TMethod>&>);

template <typename TFunction, typename TSignal>
concept SignalFunction = std::invocable<TFunction&, const TSignal&> || std::invocable<TFunction&>;

template <typename TSignal, typename TMethod>
class MemberSignalHandler final : public SignalHandler {
public:
    MemberSignalHandler(MethodOwner<TMethod>* instance, TMethod method)
        : _instance(instance), _method(method) {}

    void Invoke(const void* signal) override {
        if constexpr (std::invocable<TMethod, MethodOwner<TMethod>&, const TSignal&>) {
            std::invoke(_method, *_instance, *static_cast<const TSignal*>(signal));
        } else {
            (void)signal;
            std::invoke(_method, *_instance);
        }
    }
    [[nodiscard]] bool SameTarget(const SignalHandler& other) const override {
        const auto* member = dynamic_cast<const MemberSignalHandler*>(&other);
        return member != nullptr && member->_instance == _instance && member->_method == _method;
    }

private:
    MethodOwner<TMethod>* _instance;
    TMethod _method;
};

template <typename TSignal, typename TFunction>
class FunctionSignalHandler final : public SignalHandler {
public:
    explicit FunctionSignalHandler(TFunction function) : _function(std::move(function)) {}

    void Invoke(const void* signal) override {
        if constexpr (std::invocable<TFunction&, const TSignal&>) {
            std::invoke(_function, *static_cast<const TSignal*>(signal));
        } else {
            (void)signal;
            std::invoke(_function);
        }
    }
    [[nodiscard]] bool SameTarget(const SignalHandler& other) const override {
        return other.id == id;
    }

private:
    TFunction _function;
};

}  // namespace detail

class SignalBus {
public:
    SignalBus();
    ~SignalBus();
    SignalBus(const SignalBus&) = delete;
    SignalBus& operator=(const SignalBus&) = delete;

    template <typename TSignal>
    void DeclareSignal(MissingSubscriberPolicy policy = MissingSubscriberPolicy::Required) {
        Declare(typeid(TSignal), TypeName<TSignal>(), policy);
    }

    template <typename TSignal>
    [[nodiscard]] bool IsDeclared() const {
        return Declared(typeid(TSignal));
    }

    // `instance` must stay alive while subscribed. Throws SignalError if the pair is subscribed.
    // Ends with the returned Connection or with Unsubscribe(instance, method), whichever is first.
    template <typename TSignal, typename TMethod>
    requires detail::SignalMethod<TMethod, TSignal>
    [[nodiscard]] Connection Subscribe(std::type_identity_t<detail::MethodOwner<TMethod>>* instance,
                                       TMethod method) {
        const uint64_t id = AddMember(
            typeid(TSignal), TypeName<TSignal>(),
            std::make_unique<detail::MemberSignalHandler<TSignal, TMethod>>(instance, method));
        return MakeConnection(typeid(TSignal), id);
    }

    // Removes the handler subscribed with this exact pair; false if there was none.
    template <typename TSignal, typename TMethod>
    requires detail::SignalMethod<TMethod, TSignal>
    bool Unsubscribe(std::type_identity_t<detail::MethodOwner<TMethod>>* instance, TMethod method) {
        return RemoveMember(
            typeid(TSignal), TypeName<TSignal>(),
            std::make_unique<detail::MemberSignalHandler<TSignal, TMethod>>(instance, method));
    }

    // Subscribes a function object; it stays subscribed as long as the returned handle.
    template <typename TSignal, typename TFunction>
    requires detail::SignalFunction<std::decay_t<TFunction>, TSignal>
    [[nodiscard]] Connection Subscribe(TFunction&& handler) {
        using Handler = detail::FunctionSignalHandler<TSignal, std::decay_t<TFunction>>;
        uint64_t id = AddFunction(typeid(TSignal), TypeName<TSignal>(),
                                  std::make_unique<Handler>(std::forward<TFunction>(handler)));
        return MakeConnection(typeid(TSignal), id);
    }

    template <typename TSignal>
    void Fire(TSignal signal = TSignal{}) {
        FireErased(typeid(TSignal), TypeName<TSignal>(), &signal);
    }

    // Handlers the next fire would call if it started now (during a fire: the ones it started
    // with).
    template <typename TSignal>
    [[nodiscard]] size_t SubscriberCount() const {
        return Count(typeid(TSignal), TypeName<TSignal>());
    }

private:
    void Declare(std::type_index signal, const std::string& name, MissingSubscriberPolicy policy);
    [[nodiscard]] bool Declared(std::type_index signal) const;
    uint64_t AddMember(std::type_index signal, const std::string& name,
                       std::unique_ptr<detail::SignalHandler> handler);
    [[nodiscard]] Connection MakeConnection(const std::type_info& signal, uint64_t id) const;
    bool RemoveMember(std::type_index signal, const std::string& name,
                      std::unique_ptr<detail::SignalHandler> probe);
    uint64_t AddFunction(std::type_index signal, const std::string& name,
                         std::unique_ptr<detail::SignalHandler> handler);
    void FireErased(std::type_index signal, const std::string& name, const void* payload);
    [[nodiscard]] size_t Count(std::type_index signal, const std::string& name) const;

    // Shared so that subscription handles can tell whether the bus still exists.
    std::shared_ptr<detail::SignalBusCore> _core;
};

}  // namespace engine

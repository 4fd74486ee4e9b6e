#pragma once
// A dependency context: the single-instance services of one scope (the app-wide project context,
// the start-up scene, each AR scene), stacked parent to child. The context owns the services it
// creates and ends them; it never owns its parent or its children.
//
//   DiContext scene("Creation", &project);
//   scene.AddInstaller<CreationInstaller>();
//   scene.Build();        // installers, then every service, then Initialize; ticks start
//   ...
//   scene.Dispose();      // or the destructor: Dispose in reverse, then destruction in reverse
//
// Binding (in installers, before or while Build runs the installers):
//   BindSingle<TImpl, TInterfaces...>(...) registers one instance under TImpl and every listed
//   interface, so they all resolve to the same object. The instance comes from
//     - nothing: TImpl is default-constructed;
//     - Deps<A, B>{}: TImpl(Resolve<A>(), Resolve<B>()), resolved in that order;
//     - a factory `(Resolver&) -> std::unique_ptr<U>` (owned), or `-> TImpl*` / `TImpl&` (not
//       owned, e.g. a component that lives on a scene object and must outlive the context).
//   `.Lazy()` creates it on the first request instead of at Build.
//   BindInstance<T, TInterfaces...>(T&) binds an existing object (not owned);
//   BindInstance(std::unique_ptr<T>) binds one that the context then owns.
//
// Build, in order:
//   1. the added installers run in order;
//   2. every binding that is not lazy is created, in binding order. A factory that asks for a
//      binding of the same context not created yet creates it first (so installers need not sort
//      by dependency); a cycle throws DiError naming it. A missing binding throws
//      MissingBindingError naming the type; the context then ends what it made and stays disposed;
//   3. Initialize on every IInitializable instance, in creation order (equal to binding order
//      unless a factory pulled a later binding forward), once all exist;
//   4. the context registers on the frame loop's Update phase (order TickOrder) and calls Tick on
//      every ITickable instance each frame, in creation order, until it is disposed. An exception
//      from a Tick is logged with the service's name and the other services still tick.
// A lazy binding created after Build is initialised at once and joins the tick and dispose order.
//
// Dispose (also run by the destructor): live child contexts are disposed first (newest first),
// then Dispose on every initialised IDisposable in reverse creation order, then the owned
// instances are destroyed in reverse creation order. An exception from a Dispose is logged and
// the rest still run.
//
// Lifecycle hooks follow the instance whatever its binding (BindInstance included). The parent
// must be built before the child; the frame loop must outlive the context. A context must not be
// disposed from inside its own Tick (defer scene loads to the end of the frame). Main thread only.

#include "engine/base/FrameLoop.h"
#include "engine/di/DiErrors.h"
#include "engine/di/Installer.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/Resolver.h"
#include "engine/di/TypeName.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

// Constructor collaborators of a binding: BindSingle<X>(Deps<A, B>{}) builds X(A&, B&).
template <typename... T>
struct Deps {};

enum class DiContextState {
    Installing,  // bindings may be added
    Building,    // Build is running
    Ready,       // services exist and are initialised; ticking
    Disposed,    // ended (or its Build failed)
};

namespace detail {

// One created instance, seen through the lifecycle interfaces it implements.
struct DiInstance {
    void* object = nullptr;  // a TImpl*
    std::unique_ptr<void, void (*)(void*)> owned{nullptr, [](void*) {}};
    IInitializable* initializable = nullptr;
    ITickable* tickable = nullptr;
    IDisposable* disposable = nullptr;
};

// How a binding is made and which types it answers to.
struct DiBindingRecipe {
    struct Exposed {
        std::type_index type;
        void* (*cast)(void* object);  // TImpl* to the exposed type's pointer
    };
    std::string name;  // readable name of TImpl
    std::vector<Exposed> exposed;
    std::function<DiInstance(Resolver&)> create;
};

template <typename TImpl>
DiInstance MakeDiInstance(TImpl* object) {
    DiInstance instance;
    instance.object = object;
    if constexpr (std::is_polymorphic_v<TImpl>) {
        // Cross-casts too: a factory may return a subclass that implements more than TImpl.
        instance.initializable = dynamic_cast<IInitializable*>(object);
        instance.tickable = dynamic_cast<ITickable*>(object);
        instance.disposable = dynamic_cast<IDisposable*>(object);
    }
    return instance;
}

template <typename TImpl, typename U>
DiInstance OwnedDiInstance(std::unique_ptr<U> object) {
    TImpl* impl = object.get();
    DiInstance instance = MakeDiInstance<TImpl>(impl);
    instance.owned = std::unique_ptr<void, void (*)(void*)>(
        object.release(), [](void* p) { delete static_cast<U*>(p); });
    return instance;
}

template <typename T>
struct IsUniquePtr : std::false_type {};
template <typename T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {};

[[noreturn]] void ThrowNullFactoryResult(const std::string& typeName);

}  // namespace detail

class DiContext;

// Returned by BindSingle to adjust the binding just made.
class BindingOptions {
public:
    // Create on the first request rather than when the context is built.
    BindingOptions& Lazy();

private:
    friend class DiContext;
    BindingOptions(DiContext& context, size_t index) : _context(context), _index(index) {}
    DiContext& _context;
    size_t _index;
};

class DiContext final : public Resolver {
public:
    // Services tick before components update (order 0), so components read this frame's state.
    static constexpr int TickOrder = -100;

    // `parent` (may be null) must be Ready when this context is built. `loop` is where ticks run;
    // null: FrameLoop::Current() at Build (no loop: nothing ticks, with a warning if needed).
    explicit DiContext(std::string name, DiContext* parent = nullptr, FrameLoop* loop = nullptr);
    ~DiContext();
    DiContext(const DiContext&) = delete;
    DiContext& operator=(const DiContext&) = delete;

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] DiContext* Parent() const { return _parent; }
    [[nodiscard]] DiContextState State() const { return _state; }

    // --- installers ---

    // Queued; Build runs queued installers in the order they were added.
    void AddInstaller(std::unique_ptr<Installer> installer);
    template <std::derived_from<Installer> T, typename... Args>
    T& AddInstaller(Args&&... args) {
        auto installer = std::make_unique<T>(std::forward<Args>(args)...);
        T& result = *installer;
        AddInstaller(std::move(installer));
        return result;
    }
    // Runs `installer` now (an installer that installs others).
    void Install(Installer& installer);

    // --- bindings ---

    template <typename TImpl, typename... TInterfaces>
    requires std::default_initializable<TImpl> BindingOptions BindSingle() {
        return BindSingle<TImpl, TInterfaces...>(
            [](Resolver&) { return std::make_unique<TImpl>(); });
    }

    template <typename TImpl, typename... TInterfaces, typename... TDeps>
    BindingOptions BindSingle(Deps<TDeps...>) {
        return BindSingle<TImpl, TInterfaces...>([](Resolver& resolver) {
            // Braced initialisation resolves left to right.
            std::tuple<TDeps&...> deps{resolver.Resolve<TDeps>()...};
            return std::apply([](TDeps&... args) { return std::make_unique<TImpl>(args...); },
                              deps);
        });
    }

    template <typename TImpl, typename... TInterfaces, typename TFactory>
    requires std::invocable<TFactory&, Resolver&> BindingOptions BindSingle(TFactory factory) {
        auto recipe = MakeRecipe<TImpl, TInterfaces...>();
        recipe.create = [factory = std::move(factory)](Resolver& resolver) mutable {
            using Result = std::invoke_result_t<TFactory&, Resolver&>;
            if constexpr (detail::IsUniquePtr<Result>::value) {
                static_assert(std::is_convertible_v<typename Result::pointer, TImpl*>,
                              "the factory must make a TImpl");
                Result made = factory(resolver);
                if (!made) {
                    detail::ThrowNullFactoryResult(TypeName<TImpl>());
                }
                return detail::OwnedDiInstance<TImpl>(std::move(made));
            } else if constexpr (std::is_lvalue_reference_v<Result>) {
                static_assert(std::is_convertible_v<std::remove_reference_t<Result>*, TImpl*>,
                              "the factory must give a TImpl");
                return detail::MakeDiInstance<TImpl>(&factory(resolver));
            } else {
                static_assert(std::is_convertible_v<Result, TImpl*>,
                              "the factory returns std::unique_ptr<TImpl>, TImpl* or TImpl&");
                TImpl* found = factory(resolver);
                if (found == nullptr) {
                    detail::ThrowNullFactoryResult(TypeName<TImpl>());
                }
                return detail::MakeDiInstance<TImpl>(found);
            }
        };
        return BindingOptions(*this, AddBinding(std::move(recipe)));
    }

    template <typename T, typename... TInterfaces>
    T& BindInstance(T& instance) {
        auto recipe = MakeRecipe<T, TInterfaces...>();
        recipe.create = [object = &instance](Resolver&) { return detail::MakeDiInstance<T>(object); };
        AddBinding(std::move(recipe));
        return instance;
    }

    template <typename T, typename... TInterfaces>
    T& BindInstance(std::unique_ptr<T> instance) {
        if (!instance) {
            detail::ThrowNullFactoryResult(TypeName<T>());
        }
        T& result = *instance;
        auto recipe = MakeRecipe<T, TInterfaces...>();
        // Held by the factory until Build moves it into the context's instances.
        auto holder = std::make_shared<std::unique_ptr<T>>(std::move(instance));
        recipe.create = [holder](Resolver&) {
            return detail::OwnedDiInstance<T>(std::move(*holder));
        };
        AddBinding(std::move(recipe));
        return result;
    }

    // --- lifecycle ---

    // Runs the installers, creates and initialises the services, starts ticking. Throws what
    // the wiring throws (MissingBindingError, DiError); the context is then Disposed.
    void Build();
    // Ends the context (see the header comment). Idempotent.
    void Dispose();

protected:
    void* ResolveRaw(std::type_index type, const std::string& typeName, bool required) override;
    void ResolveAllRaw(std::type_index type, const std::string& typeName,
                       std::vector<void*>& out) override;

private:
    friend class BindingOptions;

    struct Binding {
        detail::DiBindingRecipe recipe;
        detail::DiInstance instance;
        bool lazy = false;
        bool creating = false;
        bool created = false;
        bool initialized = false;
    };

    template <typename TImpl, typename... TInterfaces>
    static detail::DiBindingRecipe MakeRecipe() {
        static_assert((std::is_base_of_v<TInterfaces, TImpl> && ...),
                      "every interface must be a base of the implementation");
        detail::DiBindingRecipe recipe;
        recipe.name = TypeName<TImpl>();
        recipe.exposed.push_back({typeid(TImpl), [](void* p) { return p; }});
        (recipe.exposed.push_back(
             {typeid(TInterfaces),
              [](void* p) -> void* { return static_cast<TInterfaces*>(static_cast<TImpl*>(p)); }}),
         ...);
        return recipe;
    }

    size_t AddBinding(detail::DiBindingRecipe recipe);
    // The instance of binding `index` as the exposed `type`, creating it when needed.
    void* Instantiate(size_t index, std::type_index type);
    void InitializeCreated(size_t fromCreation);
    void Tick();
    void EndServices();
    [[nodiscard]] std::string CreationPath() const;
    [[nodiscard]] std::string ChainNames() const;

    std::string _name;
    DiContext* _parent;
    FrameLoop* _loop;
    FrameLoop::HandlerId _tickHandler;
    DiContextState _state = DiContextState::Installing;
    bool _runningInstallers = false;
    bool _ticking = false;
    std::vector<std::unique_ptr<Installer>> _installers;  // kept until the context dies
    std::vector<Binding> _bindings;                       // binding order
    std::unordered_map<std::type_index, std::vector<size_t>> _byType;
    std::vector<size_t> _creationOrder;  // binding indices
    std::vector<size_t> _creating;       // the factories running now, outermost first
    std::vector<DiContext*> _children;   // live children, oldest first
};

}  // namespace engine

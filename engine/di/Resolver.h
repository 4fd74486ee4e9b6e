#pragma once
// The reading side of a dependency context: what factories and injected components see. A
// request looks in the context itself, then in its parent chain; the nearest binding wins.

#include "engine/di/TypeName.h"

#include <string>
#include <typeindex>
#include <vector>

namespace engine {

class Resolver {
public:
    // The single instance bound to T. Throws MissingBindingError naming T when nothing is bound,
    // DiError when several bindings of one context match (use ResolveAll) or creation fails.
    template <typename T>
    [[nodiscard]] T& Resolve() {
        return *static_cast<T*>(ResolveRaw(typeid(T), TypeName<T>(), true));
    }

    // As Resolve, but null when nothing is bound to T.
    template <typename T>
    [[nodiscard]] T* TryResolve() {
        return static_cast<T*>(ResolveRaw(typeid(T), TypeName<T>(), false));
    }

    // Every instance bound to T: this context's in binding order, then each parent's.
    template <typename T>
    [[nodiscard]] std::vector<T*> ResolveAll() {
        std::vector<void*> raw;
        ResolveAllRaw(typeid(T), TypeName<T>(), raw);
        std::vector<T*> result;
        result.reserve(raw.size());
        for (void* instance : raw) {
            result.push_back(static_cast<T*>(instance));
        }
        return result;
    }

protected:
    Resolver() = default;
    ~Resolver() = default;
    Resolver(const Resolver&) = default;
    Resolver& operator=(const Resolver&) = default;

    // The instance as a `T*` of the requested type, or null when `required` is false and nothing
    // is bound.
    virtual void* ResolveRaw(std::type_index type, const std::string& typeName, bool required) = 0;
    virtual void ResolveAllRaw(std::type_index type, const std::string& typeName,
                               std::vector<void*>& out) = 0;
};

}  // namespace engine

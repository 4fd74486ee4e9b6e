#pragma once
// Errors of the dependency container: wiring that cannot be satisfied (a missing binding, a
// circular dependency, an ambiguous request) and misuse of a context's lifecycle.

#include <stdexcept>
#include <string>

namespace engine {

class DiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nothing in the context or its parents is bound to the requested type.
class MissingBindingError : public DiError {
public:
    MissingBindingError(std::string typeName, const std::string& message)
        : DiError(message), _typeName(std::move(typeName)) {}

    // The readable name of the requested type (see TypeName.h).
    [[nodiscard]] const std::string& TypeName() const { return _typeName; }

private:
    std::string _typeName;
};

}  // namespace engine

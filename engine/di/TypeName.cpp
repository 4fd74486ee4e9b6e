/*
 * Demangles through the C++ ABI on GNU-style toolchains and falls back to the raw type name.
 */
#include "engine/di/TypeName.h"

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace engine {

std::string DemangledName(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle mallocs its buffer, so free must release it.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) {
        return demangled.get();
    }
#endif
    return type.name();
}

}  // namespace engine

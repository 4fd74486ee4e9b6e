#pragma once
// Readable names of C++ types, for error messages and log lines of the signal bus and the
// container. A type may choose its own name with a static `Name` member convertible to
// std::string_view (`static constexpr std::string_view Name = "ExitArModuleSignal";`); otherwise
// the compiler's name is demangled ("trelk::TrelkSignals::Core::ExitArModuleSignal").

#include <concepts>
#include <string>
#include <string_view>
#include <typeinfo>

namespace engine {

// The demangled name of `type` (the raw name where the toolchain cannot demangle).
[[nodiscard]] std::string DemangledName(const std::type_info& type);

template <typename T>
concept HasStaticName = requires {
    { T::Name } -> std::convertible_to<std::string_view>;
};

// Stable for the life of the process; computed once per type.
template <typename T>
[[nodiscard]] const std::string& TypeName() {
    static const std::string name = [] {
        if constexpr (HasStaticName<T>) {
            return std::string(std::string_view(T::Name));
        } else {
            return DemangledName(typeid(T));
        }
    }();
    return name;
}

}  // namespace engine

#pragma once
// Paths that come from catalogues and bundles name files inside a folder the engine owns (the
// pack, the cache). Only plain relative paths are accepted, so that no entry can reach outside.

#include <string_view>

namespace engine {

// Non-empty, '/'-separated, no empty, "." or ".." component, no leading '/', no '\\', ':' or
// control characters, at most 512 characters.
[[nodiscard]] bool IsSafeRelativePath(std::string_view path);
// A safe relative path of one component.
[[nodiscard]] bool IsSafeFileName(std::string_view name);

}  // namespace engine

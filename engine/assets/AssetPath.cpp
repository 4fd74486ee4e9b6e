/*
 * Checks the text of a path only, character by character and then component by component, without
 * touching the file system.
 */
#include "engine/assets/AssetPath.h"

namespace engine {

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.size() > 512 || path.front() == '/') {
        return false;
    }
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\' || c == ':') {
            return false;
        }
    }
    size_t start = 0;
    // The bound includes size() so that a trailing slash is caught: "a/" leaves start at 2, the
    // part there is empty, and the path is refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool IsSafeFileName(std::string_view name) {
    return IsSafeRelativePath(name) && name.find('/') == std::string_view::npos;
}

}  // namespace engine

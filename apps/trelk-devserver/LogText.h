#pragma once
// Values from outside (paths, methods, messages quoting a client) on their way into a log line:
// every byte that is not printable ASCII, and the backslash itself, becomes \xNN, so a client
// can neither start a forged line with an encoded line break nor send escape sequences to the
// terminal that shows the log, and a literal "\x0a" in a path stays distinguishable.

#include <string>
#include <string_view>

namespace trelk::devserver {

[[nodiscard]] std::string LogText(std::string_view outside);

}  // namespace trelk::devserver

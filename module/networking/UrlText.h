#pragma once
// Text work on the addresses the networking layer sends to and logs: which addresses it can
// fetch, how an id becomes one path segment, and how an address is shown in a log line.

#include <string>
#include <string_view>

namespace trelk {

// An absolute http or https address with a host, and nothing a request line cannot carry as it
// is: no spaces or control characters, no '<', '>', '"' or '\\', every '%' followed by two hex
// digits, a port (when given) of 1 to 65535. Relative paths, other schemes and "http://" alone
// are not well formed.
[[nodiscard]] bool IsWellFormedHttpUrl(std::string_view url);

// `text` as one path segment: everything but the unreserved characters (letters, digits, "-",
// ".", "_", "~") percent-encoded, so that an id from outside can neither leave its segment
// ("/", "..") nor start a query or fragment. "." and ".." themselves are encoded too.
[[nodiscard]] std::string EscapePathSegment(std::string_view text);

// `url` as it may appear in a log: user and password before the host, and the values of query
// and fragment parameters named like credentials ("token", "access_token", "X-Amz-Signature",
// "key", ...), replaced by "<redacted>". Any other text passes unchanged.
[[nodiscard]] std::string RedactUrlForLog(std::string_view url);

}  // namespace trelk

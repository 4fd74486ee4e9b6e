#pragma once
// Keeps credentials out of the networking layer's log lines. Response bodies are logged for
// debugging; the backend may put a credential into one (a refreshed token, a signed address),
// so a body is logged with the values of credential-like keys replaced. The bearer tokens the
// client has sent are cut from its lines with engine::RedactSecrets.

#include "engine/base/SecretRedaction.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelk {

// Whether a JSON key or query parameter name reads like a credential. Compared without case and
// without '_', '-' and '.': contains "token", "secret", "password", "passwd", "authorization",
// "apikey", "accesskey", "privatekey", "credential", "signature" or "cookie", or is exactly
// "key", "sig", "auth", "jwt" or "bearer".
[[nodiscard]] bool IsCredentialName(std::string_view name);

struct RedactedBody {
    // The text to log.
    std::string Text;
    // Whether `Text` differs from the body (some value was replaced, or the body was not JSON).
    bool Changed = false;
};

// A JSON body for a log line: the body itself when no key reads like a credential; otherwise the
// same document, compact, with each such key's value (however large) replaced by "<redacted>".
// Text that is not one JSON value (or nests deeper than 256 levels) cannot be checked and is
// replaced by a note of its size.
[[nodiscard]] RedactedBody RedactJsonBodyForLog(std::string_view body);

// A parse error without the piece of input the JSON parser quotes back ("; last read: '...'"),
// which may be part of a credential; what it expected instead is kept.
[[nodiscard]] std::string WithoutQuotedInput(std::string_view error);

using engine::RedactedMark;

}  // namespace trelk

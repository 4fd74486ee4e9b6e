#pragma once
// Checks "Authorization: Bearer <token>" against the tokens the server was started with. Each
// token stands for one user, named by a digest of the token so that neither the database nor
// the log ever holds a token. Only digests are kept in memory, compared in constant time.
// Immutable after construction, so any server thread may use it.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelk::devserver {

class TokenAuthenticator {
public:
    explicit TokenAuthenticator(const std::vector<std::string>& tokens);

    // The user of the request's bearer token, or nothing when the header is missing, is not
    // of the Bearer scheme, or names a token the server does not know.
    [[nodiscard]] std::optional<std::string> Authenticate(
        std::string_view authorizationHeader) const;

    // "user-" and 16 hex digits of the token's SHA-256: stable across restarts.
    [[nodiscard]] static std::string UserIdFor(std::string_view token);

    [[nodiscard]] bool HasTokens() const { return !_digests.empty(); }

private:
    using Digest = std::array<unsigned char, 32>;
    static Digest Sha256(std::string_view text);

    std::vector<Digest> _digests;
};

}  // namespace trelk::devserver

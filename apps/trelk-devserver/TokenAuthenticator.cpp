/*
 * Hashes the configured tokens at construction, then hashes each presented token the same way and
 * looks for that digest among them. The user id is cut from the same digest, so Authenticate and
 * UserIdFor agree on the id of a token.
 */
#include "apps/trelk-devserver/TokenAuthenticator.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace trelk::devserver {

namespace {

std::string Hex(const unsigned char* bytes, size_t count) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace

TokenAuthenticator::Digest TokenAuthenticator::Sha256(std::string_view text) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return digest;
}

TokenAuthenticator::TokenAuthenticator(const std::vector<std::string>& tokens) {
    for (const auto& token : tokens) {
        // Hashed exactly as given, while Authenticate strips spaces around the token, so one
        // configured with outer spaces never matches.
        _digests.push_back(Sha256(token));
    }
}

std::string TokenAuthenticator::UserIdFor(std::string_view token) {
    const Digest digest = Sha256(token);
    // The first 8 bytes make 16 hex digits; keep this in step with the end of Authenticate, or ids
    // diverge.
    return "user-" + Hex(digest.data(), 8);
}

std::optional<std::string> TokenAuthenticator::Authenticate(std::string_view header) const {
    constexpr std::string_view Scheme = "bearer ";
    // The size test also keeps std::equal inside the header. Only the header's side is lowered, so
    // Scheme must stay lowercase.
    if (header.size() <= Scheme.size() ||
        !std::equal(Scheme.begin(), Scheme.end(), header.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return std::nullopt;
    }
    std::string_view token = header.substr(Scheme.size());
    // Extra spaces are dropped: "Bearer  abc " gives "abc", and a header with only spaces after
    // the scheme is refused below.
    while (!token.empty() && token.front() == ' ') {
        token.remove_prefix(1);
    }
    while (!token.empty() && token.back() == ' ') {
        token.remove_suffix(1);
    }
    if (token.empty()) {
        return std::nullopt;
    }
    const Digest digest = Sha256(token);
    bool known = false;
    for (const auto& candidate : _digests) {
        // Every digest is compared, so the time taken does not tell which one matched.
        known |= CRYPTO_memcmp(candidate.data(), digest.data(), digest.size()) == 0;
    }
    if (!known) {
        return std::nullopt;
    }
    return "user-" + Hex(digest.data(), 8);
}

}  // namespace trelk::devserver

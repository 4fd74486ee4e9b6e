#include "engine/base/SecretRedaction.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace engine {
namespace {

// Characters a bearer token may carry (RFC 6750's b64token).
bool IsTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' ||
           c == '~' || c == '+' || c == '/' || c == '=';
}

bool EndsWithBearer(std::string_view before) {
    size_t end = before.size();
    size_t spaces = 0;
    while (end > 0 && (before[end - 1] == ' ' || before[end - 1] == '\t')) {
        --end;
        ++spaces;
    }
    constexpr std::string_view Scheme = "bearer";
    if (spaces == 0 || end < Scheme.size()) {
        return false;
    }
    const std::string_view word = before.substr(end - Scheme.size(), Scheme.size());
    for (size_t i = 0; i < Scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(word[i])) != Scheme[i]) {
            return false;
        }
    }
    // A whole word: "Bearer", not the end of a longer one.
    return end == Scheme.size() || !IsTokenCharacter(before[end - Scheme.size() - 1]);
}

bool EndsPairValue(char c) {
    return c == '&' || c == '#' || c == ';' || c == '"' || c == '\'' || c == ' ' || c == '\t' ||
           c == '\r' || c == '\n';
}

// Whether the occurrence of a short secret at [at, at + length) stands as a value.
bool StandsAsValue(std::string_view text, size_t at, size_t length) {
    const size_t end = at + length;
    const bool atEnd = end == text.size();
    if (at == 0 && atEnd) {
        return true;
    }
    if (at == 0) {
        return false;
    }
    const char before = text[at - 1];
    if (!atEnd && (before == '"' || before == '\'') && text[end] == before) {
        return true;
    }
    if (before == '=' && (atEnd || EndsPairValue(text[end]))) {
        return true;
    }
    return (atEnd || !IsTokenCharacter(text[end])) && EndsWithBearer(text.substr(0, at));
}

// Calls `cut(at)` for every occurrence to be cut, in order, never overlapping.
template <typename F>
void ForEachCut(std::string_view text, std::string_view secret, F&& cut) {
    if (secret.empty()) {
        return;
    }
    const bool everywhere = secret.size() >= MinCutEverywhereLength;
    size_t at = text.find(secret);
    while (at != std::string_view::npos) {
        if (everywhere || StandsAsValue(text, at, secret.size())) {
            if (!cut(at)) {
                return;
            }
            at = text.find(secret, at + secret.size());
        } else {
            at = text.find(secret, at + 1);
        }
    }
}

}  // namespace

std::string RedactSecret(std::string_view text, std::string_view secret) {
    std::string out;
    size_t copied = 0;
    ForEachCut(text, secret, [&](size_t at) {
        out.append(text.substr(copied, at - copied));
        out.append(RedactedMark);
        copied = at + secret.size();
        return true;
    });
    out.append(text.substr(copied));
    return out;
}

std::string RedactSecrets(std::string_view text, std::span<const std::string> secrets) {
    // Longest first, so that a short secret inside a longer one cannot leave the rest of it.
    std::vector<std::string_view> ordered(secrets.begin(), secrets.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    std::string out(text);
    for (std::string_view secret : ordered) {
        out = RedactSecret(out, secret);
    }
    return out;
}

bool ContainsSecret(std::string_view text, std::string_view secret) {
    bool found = false;
    ForEachCut(text, secret, [&](size_t) {
        found = true;
        return false;
    });
    return found;
}

}  // namespace engine

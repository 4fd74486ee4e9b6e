/*
 * Checks, escapes and redacts address text. The check and the redaction both cut the authority at
 * the first '/', '?' or '#' and take the last '@' in it as the end of the user part. The check
 * then hands host and port to small validators, while the redaction passes query and fragment
 * through one parameter filter. Nothing here keeps state, and malformed input gives false or is
 * copied through instead of raising an error.
 */
#include "module/networking/UrlText.h"

#include "module/networking/LogRedaction.h"

#include <cctype>
#include <cstdint>

namespace trelk {

namespace {

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Expects a character that IsHexDigit accepted; 'C' gives 'c' - 'a' + 10 = 12.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

bool IsUnreserved(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool IsValidPort(std::string_view port) {
    // At most five digits keeps the value at or below 99999, so the sum below cannot overflow.
    // Leading zeros count as digits: "00080" is 80.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    std::uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool IsValidHostName(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (char c : host) {
        if (!IsUnreserved(c) && c != '%' &&
            std::string_view("!$&'()*+,;=").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// host, [v6] or either followed by ":port".
bool IsValidHostAndPort(std::string_view hostPort) {
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        // A missing ']' or an empty "[]" is refused.
        if (close == std::string_view::npos || close == 1) {
            return false;
        }
        const std::string_view address = hostPort.substr(1, close - 1);
        for (char c : address) {
            if (!IsHexDigit(c) && c != ':' && c != '.') {
                return false;
            }
        }
        const std::string_view after = hostPort.substr(close + 1);
        return after.empty() || (after.front() == ':' && IsValidPort(after.substr(1)));
    }
    // The last colon splits off the port. In "a:b:80" the host part becomes "a:b", which
    // IsValidHostName refuses because of its colon.
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos) {
        return IsValidHostName(hostPort);
    }
    return IsValidHostName(hostPort.substr(0, colon)) && IsValidPort(hostPort.substr(colon + 1));
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it falls through to the last branch and is kept
        // literally. "%6B" becomes 6 * 16 + 11 = 107, 'k'.
        if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
            IsHexDigit(text[i + 2])) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '+') {
            decoded += ' ';
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// "a=1&token=x" -> "a=1&token=<redacted>".
std::string RedactParameters(std::string_view parameters) {
    std::string result;
    std::size_t start = 0;
    // `<=` lets an empty last piece through: for "a=1&" the final round starts at 4, the size,
    // appends nothing and breaks.
    while (start <= parameters.size()) {
        std::size_t end = parameters.find('&', start);
        if (end == std::string_view::npos) {
            end = parameters.size();
        }
        const std::string_view piece = parameters.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        // The name is compared in decoded form, so "to%6Ben=x" is recognised as "token", but it is
        // written out in its original spelling. A piece without '=' has no value to hide.
        if (equals != std::string_view::npos &&
            IsCredentialName(PercentDecoded(piece.substr(0, equals)))) {
            result.append(piece.substr(0, equals + 1));
            result.append(RedactedMark);
        } else {
            result.append(piece);
        }
        if (end == parameters.size()) {
            break;
        }
        result += '&';
        start = end + 1;
    }
    return result;
}

}  // namespace

bool IsWellFormedHttpUrl(std::string_view url) {
    std::string_view rest;
    if (StartsWithIgnoringCase(url, "http://")) {
        rest = url.substr(7);
    } else if (StartsWithIgnoringCase(url, "https://")) {
        rest = url.substr(8);
    } else {
        return false;
    }
    // Runs over everything after the scheme, so path, query and fragment obey the same character
    // rules as the host.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '\\') {
            return false;
        }
        if (c == '%' &&
            (i + 2 >= rest.size() || !IsHexDigit(rest[i + 1]) || !IsHexDigit(rest[i + 2]))) {
            return false;
        }
    }
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    // User and password are dropped before the check, since their colon would be taken for the
    // port's: "u:p@host:80" is checked as "host:80".
    return IsValidHostAndPort(at == std::string_view::npos ? authority : authority.substr(at + 1));
}

std::string EscapePathSegment(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    // Dots stay as they are inside longer text such as "a.b"; only a segment that is exactly "."
    // or ".." has a meaning in a path, so ".." becomes "%2E%2E".
    const bool dotsOnly = text == "." || text == "..";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (IsUnreserved(c) && !(dotsOnly && c == '.')) {
            escaped += c;
        } else {
            // The unsigned byte keeps the shift from yielding a negative index for characters
            // above 0x7F. '/' is 0x2F and becomes "%2F".
            const auto byte = static_cast<unsigned char>(c);
            escaped += '%';
            escaped += Hex[byte >> 4];
            escaped += Hex[byte & 0x0F];
        }
    }
    return escaped;
}

std::string RedactUrlForLog(std::string_view url) {
    std::string result;
    std::string_view rest = url;
    // Text without "://" skips this block, and only its query and fragment are filtered.
    if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
        result.append(url.substr(0, scheme + 3));
        rest = url.substr(scheme + 3);
        const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
        // Taking the last '@' hides a password that itself contains one: "u:p@ss@host" keeps only
        // "host".
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            result.append(RedactedMark);
            result += '@';
            result.append(authority.substr(at + 1));
        } else {
            result.append(authority);
        }
        rest = rest.substr(authority.size());
    }
    // The fragment is split off first, because a '?' after '#' belongs to the fragment and does
    // not start a query.
    const std::size_t hash = rest.find('#');
    const std::string_view beforeFragment = rest.substr(0, hash);
    const std::size_t question = beforeFragment.find('?');
    result.append(beforeFragment.substr(0, question));
    if (question != std::string_view::npos) {
        result += '?';
        result.append(RedactParameters(beforeFragment.substr(question + 1)));
    }
    if (hash != std::string_view::npos) {
        result += '#';
        result.append(RedactParameters(rest.substr(hash + 1)));
    }
    return result;
}

}  // namespace trelk

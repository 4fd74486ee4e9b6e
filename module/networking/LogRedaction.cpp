/*
 * Replaces credential-like values in text bound for the log. A body is streamed through nlohmann's
 * SAX parser into a writer that rebuilds it; a key matched by IsCredentialName arms a flag, and
 * the value that follows is written as the mark or, for an object or array, skipped up to its
 * closing bracket. The rebuilt text is used only if some key matched. A writer callback that
 * returns false ends the parse, and the body is then reduced to its size. Parser messages are cut
 * separately, by plain text search.
 */
#include "module/networking/LogRedaction.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace trelk {

namespace {

constexpr int MaxNesting = 256;

// "Access_Token" becomes "accesstoken". The cast to unsigned char matters because std::tolower is
// undefined for negative values, which bytes above 127 can be.
std::string NormalisedName(std::string_view name) {
    std::string normalised;
    normalised.reserve(name.size());
    for (char c : name) {
        if (c != '_' && c != '-' && c != '.') {
            normalised += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return normalised;
}

// Re-writes a JSON document as the parser reads it, replacing the value of every credential-like
// key. Keeps no tree, so the size of the body costs no more than its text.
class RedactingWriter {
public:
    using Json = nlohmann::json;

    // The SAX interface nlohmann calls, in its names.
    // NOLINTBEGIN(readability-identifier-naming)
    bool null() { return Scalar("null"); }
    bool boolean(bool value) { return Scalar(value ? "true" : "false"); }
    bool number_integer(Json::number_integer_t value) { return Scalar(std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Scalar(std::to_string(value)); }
    // Writes the number as it was spelled in the body, so no digits change through a round trip
    // via double.
    bool number_float(Json::number_float_t /*value*/, const Json::string_t& text) {
        return Scalar(text);
    }
    bool string(Json::string_t& value) { return Scalar(Quoted(value)); }
    bool binary(Json::binary_t& /*value*/) { return false; }

    bool start_object(std::size_t /*size*/) { return Open('{'); }
    bool end_object() { return Close('}'); }
    bool start_array(std::size_t /*size*/) { return Open('['); }
    bool end_array() { return Close(']'); }

    bool key(Json::string_t& name) {
        if (_skipping > 0) {
            return true;
        }
        Separate();
        _out += Quoted(name);
        _out += ':';
        _afterKey = true;
        // The flag set here is consumed by the very next value, whatever its type, so a null is
        // replaced as well.
        if (IsCredentialName(name)) {
            _redactNext = true;
            _redacted = true;
        }
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*error*/) {
        return false;
    }
    // NOLINTEND(readability-identifier-naming)

    [[nodiscard]] bool Redacted() const { return _redacted; }
    [[nodiscard]] std::string& Text() { return _out; }

private:
    // The parser hands over unescaped text, so quotes and control characters must be escaped
    // again. The replace handler keeps dump from throwing on invalid UTF-8.
    static std::string Quoted(const std::string& text) {
        return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    }

    // Writes the comma before a value or key, unless it follows its key or opens its container.
    void Separate() {
        if (_afterKey) {
            _afterKey = false;
            return;
        }
        if (!_first.empty()) {
            if (!_first.back()) {
                _out += ',';
            }
            _first.back() = false;
        }
    }

    bool Scalar(const std::string& text) {
        if (_skipping > 0) {
            return true;
        }
        // Runs before the redaction check because it also clears _afterKey; left set, that flag
        // would swallow the comma before the next key.
        Separate();
        if (_redactNext) {
            _redactNext = false;
            _out += Quoted(std::string(RedactedMark));
        } else {
            _out += text;
        }
        return true;
    }

    // For {"token":{"a":[1]}} the inner brace sets _skipping to 1, the bracket raises it to 2, and
    // the two closings bring it back to 0, leaving {"token":"<redacted>"}. Levels inside a skipped
    // value do not count towards MaxNesting.
    bool Open(char bracket) {
        if (_skipping > 0) {
            ++_skipping;
            return true;
        }
        if (_first.size() >= static_cast<std::size_t>(MaxNesting)) {
            return false;
        }
        Separate();
        if (_redactNext) {
            _redactNext = false;
            _out += Quoted(std::string(RedactedMark));
            _skipping = 1;
            return true;
        }
        _out += bracket;
        _first.push_back(true);
        return true;
    }

    bool Close(char bracket) {
        // A skipped container wrote no bracket and pushed nothing on _first, so its end may only
        // lower the depth.
        if (_skipping > 0) {
            --_skipping;
            return true;
        }
        _out += bracket;
        _first.pop_back();
        return true;
    }

    std::string _out;
    std::vector<bool> _first;  // per open container: nothing written into it yet
    bool _afterKey = false;
    bool _redactNext = false;
    bool _redacted = false;
    int _skipping = 0;  // depth inside a value being replaced
};

}  // namespace

bool IsCredentialName(std::string_view name) {
    static constexpr std::array<std::string_view, 11> Contained = {
        "token",     "secret",     "password",   "passwd",    "authorization", "apikey",
        "accesskey", "privatekey", "credential", "signature", "cookie"};
    // Short words must match whole, since as fragments they would also hit names such as "monkey"
    // or "author".
    static constexpr std::array<std::string_view, 5> Exact = {"key", "sig", "auth", "jwt",
                                                              "bearer"};
    const std::string normalised = NormalisedName(name);
    return std::any_of(
               Contained.begin(), Contained.end(),
               [&](std::string_view part) { return normalised.find(part) != std::string::npos; }) ||
           std::find(Exact.begin(), Exact.end(), normalised) != Exact.end();
}

RedactedBody RedactJsonBodyForLog(std::string_view body) {
    RedactingWriter writer;
    if (!nlohmann::json::sax_parse(body.begin(), body.end(), &writer)) {
        return {"<" + std::to_string(body.size()) + " bytes that are not JSON>", true};
    }
    if (!writer.Redacted()) {
        return {std::string(body), false};
    }
    return {std::move(writer.Text()), true};
}

// "bad; last read: 'abc'; expected '}'" becomes "bad; expected '}'". Without an expected part,
// everything from the quotation on is dropped.
std::string WithoutQuotedInput(std::string_view error) {
    static constexpr std::string_view Quoted = "; last read: '";
    static constexpr std::string_view Expected = "'; expected ";
    const std::size_t start = error.find(Quoted);
    if (start == std::string_view::npos) {
        return std::string(error);
    }
    std::string result(error.substr(0, start));
    // Searches from the end because the quoted input may itself contain this separator; the first
    // match could leave a piece of it in the result. The position test keeps the opening quote
    // from being taken for the closing one.
    const std::size_t expected = error.rfind(Expected);
    if (expected != std::string_view::npos && expected >= start + Quoted.size()) {
        result.append(error.substr(expected + 1));
    }
    return result;
}

}  // namespace trelk

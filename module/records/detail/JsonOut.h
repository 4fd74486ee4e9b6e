#pragma once
// The output of one write in the records' JSON form: compact text, strings escaped the way
// the ecosystem's serializer does ('"', '\\', control characters, U+0085, U+2028, U+2029;
// \u escapes in lower-case hex; everything else as UTF-8), numbers as JsonNumbers.h.
// Also the internal error that carries a key path while it travels up to the public API.

#include "module/records/detail/TrelkDataJsonConverter.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace trelk::detail {

// Length of the well-formed UTF-8 sequence starting at text[i] (1 to 4) with its code point, or 0
// when it is malformed: a stray continuation byte, a truncated sequence, an overlong form, a
// surrogate or a code point beyond U+10FFFF.
[[nodiscard]] std::size_t Utf8SequenceLength(std::string_view text, std::size_t i,
                                             unsigned& codePoint);

// Thrown by readers and writers of single values; the key path grows as it passes each level
// and the public functions turn it into a RecordError.
class FieldError : public std::exception {
public:
    explicit FieldError(std::string problem) : _problem(std::move(problem)) {}

    void PrependKey(std::string_view key);
    void PrependIndex(std::size_t index);
    // Turns "expected X, got Y" into "expected X or null, got Y" for a field that may be null.
    void AllowNull();

    [[nodiscard]] const std::string& Path() const { return _path; }
    [[nodiscard]] const std::string& Problem() const { return _problem; }
    [[nodiscard]] const char* what() const noexcept override { return _problem.c_str(); }

private:
    std::string _path;
    std::string _problem;
};

// Appends `text` as a JSON string literal; false (and nothing appended) when it is not UTF-8.
[[nodiscard]] bool AppendJsonString(std::string& out, std::string_view text);

class JsonOut {
public:
    [[nodiscard]] std::string& Text() { return _text; }
    [[nodiscard]] TrelkDataJsonConverter& Converter() { return _converter; }

    void Put(char c) { _text.push_back(c); }
    void Raw(std::string_view text) { _text.append(text); }
    // `key` is one of the records' own keys: plain ASCII that needs no escaping.
    void Key(std::string_view key) {
        _text.push_back('"');
        _text.append(key);
        _text.append("\":");
    }
    void Null() { _text.append("null"); }
    void Bool(bool value) { _text.append(value ? "true" : "false"); }
    void Integer(std::int64_t value);
    // Throw FieldError for NaN and infinities, which JSON cannot hold.
    void Float(float value);
    void Double(double value);
    // Throws FieldError when `text` is not UTF-8.
    void String(std::string_view text);

private:
    std::string _text;
    TrelkDataJsonConverter _converter;
};

}  // namespace trelk::detail

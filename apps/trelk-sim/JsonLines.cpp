/*
 * Walks a JSON text once, character by character, and notes for each value the line on which it
 * starts. Value calls itself for members and elements, extending the key path as it descends,
 * while one cursor and one line counter move forward through the shared text. Results go straight
 * into the caller's map, so a scan that stops early leaves the lines found up to then.
 */
#include "apps/trelk-sim/JsonLines.h"

#include "engine/base/JsonReader.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace trelk::sim {

namespace {

// Views the text and refers to the map, so both must outlive it. One instance serves one scan,
// since the cursor and line counter are not reset.
class LineScanner {
public:
    LineScanner(std::string_view text, std::map<std::string, int>& lines)
        : _text(text), _lines(lines) {}

    // Returns false when the text cannot be followed.
    bool Value(const std::string& path, int depth) {
        SkipSpace();
        // The depth limit bounds the recursion: the root is depth 0, so a value nested 64 levels
        // down is still followed and one at 65 ends the scan.
        if (_at >= _text.size() || depth > 64) {
            return false;
        }
        // A repeated key names its last value, the one the JSON library keeps.
        _lines[path] = _line;
        const char c = _text[_at];
        if (c == '{') {
            ++_at;
            SkipSpace();
            if (Peek('}')) {
                ++_at;
                return true;
            }
            while (true) {
                SkipSpace();
                std::string key;
                if (!Key(&key)) {
                    return false;
                }
                SkipSpace();
                if (!Peek(':')) {
                    return false;
                }
                ++_at;
                if (!Value(engine::JsonReader::ChildPath(path, key), depth + 1)) {
                    return false;
                }
                SkipSpace();
                if (Peek(',')) {
                    ++_at;
                    continue;
                }
                if (Peek('}')) {
                    ++_at;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            ++_at;
            SkipSpace();
            if (Peek(']')) {
                ++_at;
                return true;
            }
            for (size_t index = 0;; ++index) {
                if (!Value(engine::JsonReader::ChildPath(path, index), depth + 1)) {
                    return false;
                }
                SkipSpace();
                if (Peek(',')) {
                    ++_at;
                    continue;
                }
                if (Peek(']')) {
                    ++_at;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            return String(nullptr);
        }
        // A number, true, false or null: up to the next delimiter.
        const size_t start = _at;
        while (_at < _text.size() && _text[_at] != ',' && _text[_at] != ']' &&
               _text[_at] != '}' && std::isspace(static_cast<unsigned char>(_text[_at])) == 0) {
            ++_at;
        }
        // An empty run means a delimiter stood where a value was due, as after the comma in
        // "[1,]"; the scan then stops.
        return _at > start;
    }

private:
    [[nodiscard]] bool Peek(char c) const { return _at < _text.size() && _text[_at] == c; }

    void SkipSpace() {
        while (_at < _text.size() && std::isspace(static_cast<unsigned char>(_text[_at])) != 0) {
            // The line counter moves only here; that is enough because valid JSON has no raw line
            // break inside a string or a scalar.
            if (_text[_at] == '\n') {
                ++_line;
            }
            ++_at;
        }
    }

    // Skips a string; with `out`, its raw text (escapes as written) including the quotes.
    bool String(std::string* out) {
        if (!Peek('"')) {
            return false;
        }
        const size_t start = _at;
        ++_at;
        while (_at < _text.size() && _text[_at] != '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (_text[_at] == '\\') {
                ++_at;
            }
            ++_at;
        }
        if (_at >= _text.size()) {
            return false;
        }
        ++_at;
        if (out != nullptr) {
            *out = std::string(_text.substr(start, _at - start));
        }
        return true;
    }

    // A key as the reader names it: the string with its escapes decoded.
    bool Key(std::string* key) {
        std::string raw;
        if (!String(&raw)) {
            return false;
        }
        try {
            *key = nlohmann::json::parse(raw).get<std::string>();
        } catch (const nlohmann::json::exception&) {
            return false;
        }
        return true;
    }

    std::string_view _text;
    std::map<std::string, int>& _lines;
    size_t _at = 0;
    int _line = 1;
};

}  // namespace

std::map<std::string, int> JsonValueLines(std::string_view text) {
    std::map<std::string, int> lines;
    LineScanner scanner(text, lines);
    (void)scanner.Value("", 0);
    return lines;
}

}  // namespace trelk::sim

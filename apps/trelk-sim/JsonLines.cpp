#include "apps/trelk-sim/JsonLines.h"

#include <cctype>

namespace trelk::sim {

namespace {

class LineScanner {
public:
    LineScanner(std::string_view text, std::map<std::string, int>& lines)
        : _text(text), _lines(lines) {}

    // Returns false when the text cannot be followed.
    bool Value(const std::string& pointer, int depth) {
        SkipSpace();
        if (_at >= _text.size() || depth > 64) {
            return false;
        }
        _lines.emplace(pointer, _line);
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
                if (!String(&key)) {
                    return false;
                }
                SkipSpace();
                if (!Peek(':')) {
                    return false;
                }
                ++_at;
                if (!Value(pointer + "/" + Escape(key), depth + 1)) {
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
                if (!Value(pointer + "/" + std::to_string(index), depth + 1)) {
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
        return _at > start;
    }

private:
    [[nodiscard]] bool Peek(char c) const { return _at < _text.size() && _text[_at] == c; }

    void SkipSpace() {
        while (_at < _text.size() && std::isspace(static_cast<unsigned char>(_text[_at])) != 0) {
            if (_text[_at] == '\n') {
                ++_line;
            }
            ++_at;
        }
    }

    // A string's raw text (escapes kept as they are written, which is enough for the keys of
    // the documents that use this: plain names).
    bool String(std::string* out) {
        if (!Peek('"')) {
            return false;
        }
        ++_at;
        while (_at < _text.size() && _text[_at] != '"') {
            if (_text[_at] == '\\') {
                if (out != nullptr) {
                    out->push_back(_text[_at]);
                }
                ++_at;
                if (_at >= _text.size()) {
                    return false;
                }
            }
            if (out != nullptr) {
                out->push_back(_text[_at]);
            }
            ++_at;
        }
        if (_at >= _text.size()) {
            return false;
        }
        ++_at;
        return true;
    }

    // JSON pointer escaping of a key.
    static std::string Escape(const std::string& key) {
        std::string escaped;
        for (char c : key) {
            if (c == '~') {
                escaped += "~0";
            } else if (c == '/') {
                escaped += "~1";
            } else {
                escaped += c;
            }
        }
        return escaped;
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

#include "module/records/detail/JsonNumbers.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace trelk::detail {
namespace {

// The digits and decimal exponent of `value` in scientific form: value = d.ddd x 10^exponent.
struct Decimal {
    bool Negative = false;
    char Digits[32] = {};
    int Count = 0;
    int Exponent = 0;
};

Decimal Split(const char* text, const char* end) {
    Decimal decimal;
    const char* p = text;
    if (*p == '-') {
        decimal.Negative = true;
        ++p;
    }
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') {
            decimal.Digits[decimal.Count++] = *p;
        }
    }
    ++p;  // 'e'
    std::from_chars(*p == '+' ? p + 1 : p, end, decimal.Exponent);
    return decimal;
}

Decimal ShortestDigits(double value) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    return Split(buffer, end);
}

// Every reader on the way (this module's, the backend's) parses a number into a double first
// and narrows it to a float afterwards. For a few floats (7.038531E-26 is one) the digits that
// are shortest for a direct float parse come back one unit off through a double, so the
// digits must be the shortest that survive that route.
Decimal ShortestDigits(float value) {
    const auto survivesDouble = [value](const char* text, const char* end) {
        double parsed = 0.0;
        std::from_chars(text, end, parsed);
        return static_cast<float>(parsed) == value;
    };
    char buffer[64];
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const Decimal shortest = Split(buffer, end);
    if (survivesDouble(buffer, end)) {
        return shortest;
    }
    // Nine significant digits always do.
    for (int significant = shortest.Count + 1; significant <= 9; ++significant) {
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                            significant - 1)
                  .ptr;
        if (survivesDouble(buffer, end) || significant == 9) {
            break;
        }
    }
    Decimal longer = Split(buffer, end);
    while (longer.Count > 1 && longer.Digits[longer.Count - 1] == '0') {
        --longer.Count;
    }
    return longer;
}

template <class F>
void AppendShortest(std::string& out, F value, int precision) {
    assert(std::isfinite(value));
    const Decimal decimal = ShortestDigits(value);
    if (decimal.Negative) {
        out.push_back('-');
    }
    const char* const digits = decimal.Digits;
    const int count = decimal.Count;
    const int exponent = decimal.Exponent;

    // value = 0.d1d2...dn x 10^scale
    const int scale = exponent + 1;
    const int maxDigits = count > precision ? count : precision;
    if (scale > maxDigits || scale < -3) {
        out.push_back(digits[0]);
        out.push_back('.');
        if (count > 1) {
            out.append(digits + 1, count - 1);
        } else {
            out.push_back('0');
        }
        out.push_back('E');
        out.push_back(exponent < 0 ? '-' : '+');
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            out.push_back('0');
        }
        char expText[8];
        const auto expEnd = std::to_chars(expText, expText + sizeof expText, magnitude).ptr;
        out.append(expText, expEnd);
    } else if (scale <= 0) {
        out.append("0.");
        out.append(static_cast<size_t>(-scale), '0');
        out.append(digits, count);
    } else if (scale >= count) {
        out.append(digits, count);
        out.append(static_cast<size_t>(scale - count), '0');
        out.append(".0");
    } else {
        out.append(digits, scale);
        out.push_back('.');
        out.append(digits + scale, count - scale);
    }
}

}  // namespace

void AppendFloat(std::string& out, float value) {
    AppendShortest(out, value, 7);
}

void AppendDouble(std::string& out, double value) {
    AppendShortest(out, value, 15);
}

void AppendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void AppendUnsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string FormatFloat(float value) {
    std::string text;
    AppendFloat(text, value);
    return text;
}

std::string FormatDouble(double value) {
    std::string text;
    AppendDouble(text, value);
    return text;
}

}  // namespace trelk::detail

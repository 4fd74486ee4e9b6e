#include "module/records/detail/JsonNumbers.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace trelk::detail {
namespace {

template <class F>
void AppendShortest(std::string& out, F value, int precision) {
    assert(std::isfinite(value));
    // The scientific form of to_chars carries exactly the shortest round-trip digits.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* p = buffer;
    const char* const end = result.ptr;
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    char digits[32];
    int count = 0;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') {
            digits[count++] = *p;
        }
    }
    ++p;  // 'e'
    int exponent = 0;
    std::from_chars(*p == '+' ? p + 1 : p, end, exponent);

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

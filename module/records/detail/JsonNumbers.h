#pragma once
// Number texts of the records' JSON form. Floats get the shortest digits that read back as
// the same value (of their own width), laid out the way the ecosystem's serializers do: fixed
// notation unless the decimal point would sit more than max(digits, 7 for float / 15 for
// double) places to the right or more than three zeros to the left, else "d.ddddE+XX"; always
// with a fraction ("1.0", "1.0E+20") so that a reader sees a float, never an integer.

#include <cstdint>
#include <string>

namespace trelk::detail {

// Preconditions: `value` is finite (the writer refuses non-finite values before calling).
void AppendFloat(std::string& out, float value);
void AppendDouble(std::string& out, double value);
void AppendInteger(std::string& out, std::int64_t value);
void AppendUnsigned(std::string& out, std::uint64_t value);

[[nodiscard]] std::string FormatFloat(float value);
[[nodiscard]] std::string FormatDouble(double value);

}  // namespace trelk::detail

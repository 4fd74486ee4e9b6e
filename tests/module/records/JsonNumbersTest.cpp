#include "module/records/detail/JsonNumbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <limits>
#include <random>

namespace trelk::detail {
namespace {

TEST(JsonNumbers, FloatsAreShortestWithAFraction) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {-2.5f, "-2.5"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {0.70710677f, "0.70710677"},
        {100.0f, "100.0"},
        {1234567.0f, "1234567.0"},
        {12345678.0f, "12345678.0"},
        {16777216.0f, "16777216.0"},
        {1e7f, "1.0E+07"},
        {1.5e7f, "1.5E+07"},
        {1e20f, "1.0E+20"},
        {-1e20f, "-1.0E+20"},
        {std::numeric_limits<float>::max(), "3.4028235E+38"},
        {0.0001f, "0.0001"},
        {0.00012f, "0.00012"},
        {0.00001f, "1.0E-05"},
        {1.5e-5f, "1.5E-05"},
        {std::numeric_limits<float>::min(), "1.1754944E-38"},
        {std::numeric_limits<float>::denorm_min(), "1.0E-45"},
        // "7.038531E-26" is shorter and reads back as this float when parsed as a float, but a
        // reader that parses a double and narrows it lands one unit off; one more digit is needed.
        {7.038531E-26f, "7.0385307E-26"},
        {-7.038531E-26f, "-7.0385307E-26"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.value), c.text) << "float " << c.text;
    }
}

TEST(JsonNumbers, DoublesAreShortestWithAFraction) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {52.520008, "52.520008"},
        {-13.404954, "-13.404954"},
        // 0.1f widened: a double needs all these digits.
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {1e14, "100000000000000.0"},
        {1e15, "1.0E+15"},
        {1234567890123456.0, "1234567890123456.0"},
        {123456789012345680.0, "1.2345678901234568E+17"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
        {std::numeric_limits<double>::denorm_min(), "5.0E-324"},
        {0.0001, "0.0001"},
        {0.00001, "1.0E-05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDouble(c.value), c.text) << "double " << c.text;
    }
}

// A reader parses the text as a double and narrows it, as the backend's and the module's
// readers do; every float must survive that.
TEST(JsonNumbers, FloatTextsReadBackToTheSameBits) {
    std::mt19937 random(20240305);
    int checked = 0;
    for (int i = 0; i < 200'000; ++i) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = FormatFloat(value);
        const auto back = static_cast<float>(std::strtod(text.c_str(), nullptr));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text;
        ASSERT_NE(text.find('.'), std::string::npos) << text;
        ++checked;
    }
    EXPECT_GT(checked, 190'000);
}

TEST(JsonNumbers, DoubleTextsReadBackToTheSameBits) {
    std::mt19937_64 random(52520008);
    for (int i = 0; i < 200'000; ++i) {
        const double value = std::bit_cast<double>(static_cast<std::uint64_t>(random()));
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = FormatDouble(value);
        const double back = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    }
}

}  // namespace
}  // namespace trelk::detail

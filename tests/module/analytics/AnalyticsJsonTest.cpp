// The JSON object of an event's parameters, character for character.

#include "module/analytics/AnalyticsJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trelk::testing {
namespace {

// Checks how each kind of value is written, since the output is compared as text and an equal
// number in another notation would fail. Floats keep a decimal part even when whole, use no more
// digits than it takes to read the same float back, and write exponents with a sign and at least
// two digits, as in 1.5E-05.
TEST(AnalyticsJson, ValuesAreWrittenInTheRecordsForm) {
    struct Case {
        AnalyticsValue value;
        const char* json;
    };
    const std::vector<Case> cases = {
        {std::string("Text"), R"("Text")"},
        {std::string(""), R"("")"},
        {true, "true"},
        {false, "false"},
        {int32_t{0}, "0"},
        {std::numeric_limits<int32_t>::min(), "-2147483648"},
        {std::numeric_limits<uint32_t>::max(), "4294967295"},
        {0.0f, "0.0"},
        {1.0f, "1.0"},
        {-0.25f, "-0.25"},
        {0.1f, "0.1"},
        {3.14159274f, "3.1415927"},
        {1.0e20f, "1.0E+20"},
        {1.5e-5f, "1.5E-05"},
        {engine::Rect{0.0f, 96.5f, 1080.0f, 2200.0f},
         R"({"x":0.0,"y":96.5,"width":1080.0,"height":2200.0})"},
    };
    // Each value is wrapped in an object with the single key "k", so the expected text only has to
    // supply the value.
    for (const Case& c : cases) {
        EXPECT_EQ(AnalyticsEventDataToJson(AnalyticsEventData{{"k", c.value}}),
                  std::string(R"({"k":)") + c.json + "}")
            << c.json;
    }
}

TEST(AnalyticsJson, AnEmptyMapIsAnEmptyObject) {
    EXPECT_EQ(AnalyticsEventDataToJson({}), "{}");
}

TEST(AnalyticsJson, KeysKeepTheirOrderAndAReplacedValueItsPlace) {
    AnalyticsEventData data{{"b", int32_t{1}}, {"a", int32_t{2}}};
    // Setting an existing key changes its value in place, so "b" stays ahead of "a". Removing and
    // appending it would give {"a":2,"b":3}.
    data.Set("b", int32_t{3});
    EXPECT_EQ(AnalyticsEventDataToJson(data), R"({"b":3,"a":2})");
}

TEST(AnalyticsJson, TextsAreEscapedAsTheRecordsEscapeThem) {
    const AnalyticsEventData data{
        {"quote\"key", std::string("a\"b\\c\nd\te\x01 \xE2\x80\xA8 caf\xC3\xA9")}};
    EXPECT_EQ(AnalyticsEventDataToJson(data),
              "{\"quote\\\"key\":\"a\\\"b\\\\c\\nd\\te\\u0001 \\u2028 caf\xC3\xA9\"}");
}

TEST(AnalyticsJson, MalformedUtf8IsReplacedRatherThanLosingTheEvent) {
    const AnalyticsEventData data{{"error", std::string("bad \xFF byte, cut \xE2\x82")},
                                  {"k\xC0\xAF", true}};
    // Here every bad byte gets its own U+FFFD, written as EF BF BD: one for FF, two for the cut
    // sequence E2 82, and two for C0 AF in the key. The text around them is kept.
    EXPECT_EQ(AnalyticsEventDataToJson(data),
              "{\"error\":\"bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD\xEF\xBF\xBD\","
              "\"k\xEF\xBF\xBD\xEF\xBF\xBD\":true}");
}

TEST(AnalyticsJson, NonFiniteFloatsAreRefusedNamingTheKey) {
    struct Case {
        AnalyticsValue value;
        const char* where;
    };
    // JSON has no notation for NaN or infinity. For a rectangle the message has to name the field
    // as well as the key.
    for (const Case& c : {Case{NAN, "'time'"}, Case{-INFINITY, "'time'"},
                          Case{engine::Rect{0.0f, 0.0f, INFINITY, 1.0f}, "'time.width'"}}) {
        try {
            (void)AnalyticsEventDataToJson(AnalyticsEventData{{"ok", true}, {"time", c.value}});
            ADD_FAILURE() << c.where << ": no error";
        } catch (const AnalyticsJsonError& error) {
            EXPECT_NE(std::string(error.what()).find(c.where), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace trelk::testing

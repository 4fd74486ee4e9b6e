#include "module/records/DateTime.h"

#include <gtest/gtest.h>

namespace trelk {
namespace {

TEST(DateTime, DefaultIsTheMinimumDateWithoutKind) {
    const DateTime date;
    EXPECT_EQ(date.Ticks(), 0);
    EXPECT_EQ(date.Kind(), DateTimeKind::Unspecified);
    EXPECT_EQ(date.ToIsoString(), "0001-01-01T00:00:00");
    EXPECT_EQ(date, DateTime::MinValue());
}

TEST(DateTime, IsoTextHasUpToSevenFractionDigitsAndZOnlyForUtc) {
    struct Case {
        DateTime date;
        const char* text;
    };
    const Case cases[] = {
        {DateTime::FromParts(2024, 3, 5, 10, 15, 30, 1'234'567, DateTimeKind::Utc),
         "2024-03-05T10:15:30.1234567Z"},
        {DateTime::FromParts(2024, 3, 5, 10, 15, 30, 1'200'000, DateTimeKind::Utc),
         "2024-03-05T10:15:30.12Z"},
        {DateTime::FromParts(2024, 3, 5, 10, 15, 30, 0, DateTimeKind::Utc), "2024-03-05T10:15:30Z"},
        {DateTime::FromParts(2024, 3, 5, 10, 15, 30, 1), "2024-03-05T10:15:30.0000001"},
        {DateTime::FromParts(2024, 2, 29, 23, 59, 59), "2024-02-29T23:59:59"},
        {DateTime::FromParts(1970, 1, 1), "1970-01-01T00:00:00"},
        {DateTime(DateTime::MaxTicks, DateTimeKind::Utc), "9999-12-31T23:59:59.9999999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.date.ToIsoString(), c.text);
        EXPECT_EQ(DateTime::ParseIso(c.text), c.date) << c.text;
    }
}

TEST(DateTime, TicksCountFromTheFirstDayOfYearOne) {
    EXPECT_EQ(DateTime::FromParts(1, 1, 2).Ticks(), DateTime::TicksPerDay);
    // 1970-01-01 is 719162 days after 0001-01-01.
    EXPECT_EQ(DateTime::FromParts(1970, 1, 1).Ticks(), 621'355'968'000'000'000);
    const auto parts = DateTime::FromParts(2024, 3, 5, 10, 15, 30, 1'234'567).ToParts();
    EXPECT_EQ(parts.Year, 2024);
    EXPECT_EQ(parts.Month, 3);
    EXPECT_EQ(parts.Day, 5);
    EXPECT_EQ(parts.Hour, 10);
    EXPECT_EQ(parts.Minute, 15);
    EXPECT_EQ(parts.Second, 30);
    EXPECT_EQ(parts.FractionTicks, 1'234'567);
}

TEST(DateTime, ParsingAcceptsIsoVariantsAndConvertsOffsetsToUtc) {
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, std::int64_t f = 0) {
        return DateTime::FromParts(y, mo, d, h, mi, s, f, DateTimeKind::Utc);
    };
    const auto local = [](int y, int mo, int d, int h, int mi, int s, std::int64_t f = 0) {
        return DateTime::FromParts(y, mo, d, h, mi, s, f);
    };
    struct Case {
        const char* text;
        DateTime expected;
    };
    const Case cases[] = {
        {"2024-03-05T10:15:30+01:00", utc(2024, 3, 5, 9, 15, 30)},
        {"2024-03-05T00:30:00+01:00", utc(2024, 3, 4, 23, 30, 0)},
        {"2024-03-05T10:15:30-0530", utc(2024, 3, 5, 15, 45, 30)},
        {"2024-03-05T10:15:30+02", utc(2024, 3, 5, 8, 15, 30)},
        {"2024-03-05T10:15:30.5+00:00", utc(2024, 3, 5, 10, 15, 30, 5'000'000)},
        {"2024-03-05t10:15:30z", utc(2024, 3, 5, 10, 15, 30)},
        {"2024-03-05T10:15:30.123456789Z", utc(2024, 3, 5, 10, 15, 30, 1'234'567)},
        {"2024-03-05 10:15:30", local(2024, 3, 5, 10, 15, 30)},
        {"2024-03-05T10:15", local(2024, 3, 5, 10, 15, 0)},
        {"2024-03-05", local(2024, 3, 5, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTime::ParseIso(c.text), c.expected) << c.text;
    }
}

TEST(DateTime, ParsingRefusesAnythingElse) {
    const char* const texts[] = {
        "",
        "yesterday",
        "2024-3-5",
        "20240305T101530",
        "2024-02-30T00:00:00",
        "2023-02-29T00:00:00",
        "0000-01-01T00:00:00",
        "2024-13-01T00:00:00",
        "2024-03-05T24:00:00",
        "2024-03-05T10:60:00",
        "2024-03-05T10:15:60",
        "2024-03-05T10:15:30.",
        "2024-03-05T10:15:30Zjunk",
        "2024-03-05T10:15:30+24:00",
        "2024-03-05T10:15:30+01:",
        "2024-03-05Z",
        " 2024-03-05T10:15:30",
        "0001-01-01T00:30:00+01:00",
        "9999-12-31T23:30:00-01:00",
    };
    for (const char* text : texts) {
        EXPECT_EQ(DateTime::ParseIso(text), std::nullopt) << text;
    }
}

TEST(DateTime, RefusesFieldsOutsideTheCalendar) {
    EXPECT_THROW((void)DateTime::FromParts(2024, 2, 30), std::out_of_range);
    EXPECT_THROW((void)DateTime::FromParts(2024, 1, 1, 0, 0, 0, DateTime::TicksPerSecond),
                 std::out_of_range);
    EXPECT_THROW(DateTime(-1, DateTimeKind::Utc), std::out_of_range);
    EXPECT_THROW(DateTime(DateTime::MaxTicks + 1, DateTimeKind::Utc), std::out_of_range);
}

TEST(DateTime, UtcNowIsFlaggedUtc) {
    const DateTime now = DateTime::UtcNow();
    EXPECT_EQ(now.Kind(), DateTimeKind::Utc);
    EXPECT_GE(now.ToParts().Year, 2024);
}

}  // namespace
}  // namespace trelk

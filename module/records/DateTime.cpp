/*
 * Converts between tick counts, calendar fields and ISO 8601 text. Fields become a day number
 * relative to 1970, are shifted to count from year 1, and are then scaled to ticks; ToParts runs
 * the same path backwards and ToIsoString formats its result. FromParts and ParseIso both check
 * the fields with PartsInRange before doing any arithmetic, because the helpers rely on valid
 * months and days. Bad fields make FromParts throw, while ParseIso returns nothing.
 */
#include "module/records/DateTime.h"

#include <chrono>
#include <stdexcept>

namespace trelk {
namespace {

// TicksPerSecond is 64-bit, so this product and those built on it are too.
constexpr std::int64_t TicksPerMinute = 60 * DateTime::TicksPerSecond;
constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
// Days from 0001-01-01 to 1970-01-01.
constexpr std::int64_t DaysToUnixEpoch = 719'162;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end. January 1970 is therefore
    // treated as month 10 of 1969.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to get the floor.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as 0, (153 * m + 2) / 5 gives the days before month m: 0 for March, 31 for April,
    // 61 for May. January 1 is day 306.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146,097 days. For 1970-01-01, era 4 and year 369 give 584,388 +
    // 135,080 - 719,468 = 0.
    return era * 146'097 + static_cast<std::int64_t>(dayOfEra) - 719'468;
}

struct CivilDate {
    int Year;
    int Month;
    int Day;
};

// Inverse of DaysFromCivil, with the same March-based year.
constexpr CivilDate CivilFromDays(std::int64_t days) {
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: 146,096 - 100 + 4 - 1 = 145,999 gives year 399, where 146,000 would give 400.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Day 306 gives (1530 + 2) / 153 = 10, which is January, and the next line gives day 306 - 306
    // + 1 = 1.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the following calendar year, which undoes the shift in
    // DaysFromCivil.
    return {static_cast<int>(year + (month <= 2 ? 1 : 0)), static_cast<int>(month),
            static_cast<int>(day)};
}

constexpr bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table directly.
constexpr int DaysInMonth(int year, int month) {
    constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

bool PartsInRange(int year, int month, int day, int hour, int minute, int second,
                  std::int64_t fraction) {
    // The month is tested before DaysInMonth is called, and short-circuiting keeps a bad month
    // away from its table. Second 60 and hour 24 are refused.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
           minute <= 59 && second >= 0 && second <= 59 && fraction >= 0 &&
           fraction < DateTime::TicksPerSecond;
}

// Does no checks of its own; callers run PartsInRange first.
std::int64_t TicksFromParts(int year, int month, int day, int hour, int minute, int second,
                            std::int64_t fraction) {
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        DaysToUnixEpoch;
    return days * DateTime::TicksPerDay + hour * TicksPerHour + minute * TicksPerMinute +
           second * DateTime::TicksPerSecond + fraction;
}

// Reads exactly `count` digits at text[pos]; advances pos.
bool ReadDigits(std::string_view text, std::size_t& pos, int count, int& value) {
    // The length is checked before any digit is read. On failure `pos` stays put, though `value`
    // may already have changed.
    if (pos + static_cast<std::size_t>(count) > text.size()) {
        return false;
    }
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    return true;
}

// Consumes `c` only if it is next; otherwise `pos` is untouched, so callers can try alternatives
// in turn.
bool Accept(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Expects a non-negative value, since zeros would land before a minus sign. Longer values are not
// cut.
void AppendPadded(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    out.append(digits);
}

}  // namespace

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : _ticks(ticks), _kind(kind) {
    if (ticks < 0 || ticks > MaxTicks) {
        throw std::out_of_range("DateTime ticks out of range: " + std::to_string(ticks));
    }
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                             std::int64_t fractionTicks, DateTimeKind kind) {
    if (!PartsInRange(year, month, day, hour, minute, second, fractionTicks)) {
        throw std::out_of_range("DateTime field out of range");
    }
    return {TicksFromParts(year, month, day, hour, minute, second, fractionTicks), kind};
}

DateTime DateTime::UtcNow() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, TicksPerSecond>>;
    const auto sinceEpoch =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    // The clock counts from 1970, so the days since year 1 are added.
    return {DaysToUnixEpoch * TicksPerDay + sinceEpoch.count(), DateTimeKind::Utc};
}

DateTime::Parts DateTime::ToParts() const {
    // Ticks are never negative, so quotient and remainder split cleanly into whole days and time
    // of day. Dates before 1970 pass a negative day number on, which CivilFromDays handles.
    const std::int64_t days = _ticks / TicksPerDay;
    std::int64_t rest = _ticks % TicksPerDay;
    const CivilDate date = CivilFromDays(days - DaysToUnixEpoch);
    const auto hour = static_cast<int>(rest / TicksPerHour);
    rest %= TicksPerHour;
    const auto minute = static_cast<int>(rest / TicksPerMinute);
    rest %= TicksPerMinute;
    const auto second = static_cast<int>(rest / TicksPerSecond);
    return {date.Year, date.Month, date.Day, hour, minute, second, rest % TicksPerSecond};
}

std::string DateTime::ToIsoString() const {
    const Parts p = ToParts();
    std::string text;
    text.reserve(28);
    AppendPadded(text, p.Year, 4);
    text.push_back('-');
    AppendPadded(text, p.Month, 2);
    text.push_back('-');
    AppendPadded(text, p.Day, 2);
    text.push_back('T');
    AppendPadded(text, p.Hour, 2);
    text.push_back(':');
    AppendPadded(text, p.Minute, 2);
    text.push_back(':');
    AppendPadded(text, p.Second, 2);
    if (p.FractionTicks != 0) {
        std::string fraction;
        // Padding comes before trimming, because leading zeros carry the value: 1200 ticks become
        // "0001200" and then "00012".
        AppendPadded(fraction, p.FractionTicks, 7);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text.push_back('.');
        text.append(fraction);
    }
    if (_kind == DateTimeKind::Utc) {
        text.push_back('Z');
    }
    return text;
}

std::optional<DateTime> DateTime::ParseIso(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t fraction = 0;
    if (!ReadDigits(text, pos, 4, year) || !Accept(text, pos, '-') ||
        !ReadDigits(text, pos, 2, month) || !Accept(text, pos, '-') ||
        !ReadDigits(text, pos, 2, day)) {
        return std::nullopt;
    }
    bool utc = false;
    std::int64_t offsetTicks = 0;
    // A date alone skips this block and means midnight without a zone. Zones are read only after a
    // time, so "2024-03-05Z" fails the end check below.
    if (Accept(text, pos, 'T') || Accept(text, pos, 't') || Accept(text, pos, ' ')) {
        if (!ReadDigits(text, pos, 2, hour) || !Accept(text, pos, ':') ||
            !ReadDigits(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (Accept(text, pos, ':')) {
            if (!ReadDigits(text, pos, 2, second)) {
                return std::nullopt;
            }
            if (Accept(text, pos, '.') || Accept(text, pos, ',')) {
                int digits = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    // Later digits are consumed but not added, which also bounds `fraction` for
                    // long input.
                    if (digits < 7) {
                        fraction = fraction * 10 + (text[pos] - '0');
                    }
                    ++digits;
                    ++pos;
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                // Scales short fractions to ticks: ".5" reads as 5 and becomes 5,000,000.
                for (int i = digits; i < 7; ++i) {
                    fraction *= 10;
                }
            }
        }
        if (Accept(text, pos, 'Z') || Accept(text, pos, 'z')) {
            utc = true;
        } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            const bool negative = text[pos] == '-';
            ++pos;
            int offsetHours = 0, offsetMinutes = 0;
            if (!ReadDigits(text, pos, 2, offsetHours)) {
                return std::nullopt;
            }
            // Once anything follows the hours, two minute digits are required, with or without the
            // colon.
            if (pos < text.size()) {
                Accept(text, pos, ':');
                if (!ReadDigits(text, pos, 2, offsetMinutes)) {
                    return std::nullopt;
                }
            }
            if (offsetHours > 23 || offsetMinutes > 59) {
                return std::nullopt;
            }
            offsetTicks =
                (offsetHours * TicksPerHour + offsetMinutes * TicksPerMinute) * (negative ? -1 : 1);
            utc = true;
        }
    }
    // Rejects trailing text, and checks the fields before TicksFromParts uses them.
    if (pos != text.size() || !PartsInRange(year, month, day, hour, minute, second, fraction)) {
        return std::nullopt;
    }
    // Local time = UTC + offset.
    const std::int64_t ticks =
        TicksFromParts(year, month, day, hour, minute, second, fraction) - offsetTicks;
    // Valid fields can still leave the range through the offset: 0001-01-01T00:00+01:00 is one
    // hour before the minimum. Returning here keeps the constructor from throwing.
    if (ticks < 0 || ticks > MaxTicks) {
        return std::nullopt;
    }
    return DateTime(ticks, utc ? DateTimeKind::Utc : DateTimeKind::Unspecified);
}

}  // namespace trelk

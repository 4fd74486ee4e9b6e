#pragma once
// The records' date and time: a count of 100-nanosecond ticks since 0001-01-01T00:00:00 in the
// proleptic Gregorian calendar, plus whether the time is known to be UTC. The default is the
// minimum date with no kind, which is what a new record carries until the publishing flow
// stamps it. Its JSON form is ISO 8601 text (see ToIsoString).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelk {

enum class DateTimeKind : std::uint8_t {
    Unspecified,  // a wall-clock time without zone; written without suffix
    Utc,          // written with the suffix "Z"
};

class DateTime {
public:
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;
    // 9999-12-31T23:59:59.9999999.
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;

    // 0001-01-01T00:00:00, unspecified.
    constexpr DateTime() = default;
    // Throws std::out_of_range when `ticks` is outside [0, MaxTicks].
    DateTime(std::int64_t ticks, DateTimeKind kind);

    // Throws std::out_of_range for a field outside its calendar range; `fractionTicks` is the
    // part of the second in ticks, [0, TicksPerSecond).
    [[nodiscard]] static DateTime FromParts(int year, int month, int day, int hour = 0,
                                            int minute = 0, int second = 0,
                                            std::int64_t fractionTicks = 0,
                                            DateTimeKind kind = DateTimeKind::Unspecified);
    // The system clock's current time, UTC, at the clock's resolution (at most 100 ns).
    [[nodiscard]] static DateTime UtcNow();
    [[nodiscard]] static constexpr DateTime MinValue() { return {}; }

    [[nodiscard]] constexpr std::int64_t Ticks() const { return _ticks; }
    [[nodiscard]] constexpr DateTimeKind Kind() const { return _kind; }

    struct Parts {
        int Year, Month, Day, Hour, Minute, Second;
        std::int64_t FractionTicks;
    };
    [[nodiscard]] Parts ToParts() const;

    // "yyyy-MM-ddTHH:mm:ss", then "." and the fraction of the second with up to seven digits and
    // no trailing zeros (nothing when it is zero), then "Z" for UTC: 2024-03-05T10:15:30.1234567Z.
    [[nodiscard]] std::string ToIsoString() const;

    // Reads "yyyy-MM-dd", optionally followed by 'T' (or a space) and "HH:mm", ":ss" and a
    // fraction of any length (digits past the seventh are dropped), and then optionally a zone:
    // "Z", or an offset "+hh:mm", "+hhmm" or "+hh" (or '-'). A time with an offset is converted to
    // UTC and gets the UTC kind; a time without zone is unspecified. Nothing else is accepted.
    [[nodiscard]] static std::optional<DateTime> ParseIso(std::string_view text);

    friend constexpr bool operator==(DateTime, DateTime) = default;

private:
    std::int64_t _ticks = 0;
    DateTimeKind _kind = DateTimeKind::Unspecified;
};

}  // namespace trelk

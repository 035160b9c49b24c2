/*
 * Converts between civil dates and day counts with the C++20 chrono calendar, where sys_days
 * counts days from 1970-01-01. Parsing checks the date before returning it, while the conversions
 * take their input as it comes, so callers pass them valid dates.
 */
#include "platform/calendar.h"

#include <chrono>
#include <cmath>

namespace platform {
namespace {

std::chrono::year_month_day ToYmd(const CivilDate& date) {
    return std::chrono::year{date.year} / std::chrono::month{static_cast<unsigned>(date.month)} /
           std::chrono::day{static_cast<unsigned>(date.day)};
}

}  // namespace

bool IsValidDate(const CivilDate& date) {
    // The range test comes first because ToYmd casts month and day to unsigned. ok() then rejects
    // days the month lacks, such as 2023-02-29.
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > 31)
        return false;
    return ToYmd(date).ok();
}

std::int64_t DaysFromCivil(const CivilDate& date) {
    return std::chrono::sys_days{ToYmd(date)}.time_since_epoch().count();
}

CivilDate CivilFromDays(std::int64_t days) {
    const std::chrono::year_month_day ymd{
        std::chrono::sys_days{std::chrono::days{static_cast<std::chrono::days::rep>(days)}}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

double LocalSeconds(const CivilDate& date, int hour, int minute, double second) {
    // 1970-01-02 at 01:30 gives 1 * 86400 + 3600 + 1800 = 91800.
    return static_cast<double>(DaysFromCivil(date)) * kSecondsPerDay + hour * 3600.0 +
           minute * 60.0 + second;
}

std::optional<CivilDate> ParseCompactDate(std::string_view digits) {
    if (digits.size() != kCompactDateLength)
        return std::nullopt;
    int values[3] = {0, 0, 0};
    constexpr std::size_t kStarts[] = {0, 4, 6};
    constexpr std::size_t kLengths[] = {4, 2, 2};
    for (int part = 0; part < 3; ++part) {
        for (std::size_t i = 0; i < kLengths[part]; ++i) {
            const char c = digits[kStarts[part] + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            values[part] = values[part] * 10 + (c - '0');
        }
    }
    CivilDate date{values[0], values[1], values[2]};
    if (!IsValidDate(date))
        return std::nullopt;
    return date;
}

CivilDate Calendar::Today() const {
    // Rounding down keeps times before 1970 on their own day: -1 second is day -1, 1969-12-31,
    // where the cast alone would give day 0.
    return CivilFromDays(static_cast<std::int64_t>(std::floor(LocalNow() / kSecondsPerDay)));
}

}  // namespace platform

#include "platform/calendar.h"

#include <cmath>

namespace platform {
namespace {

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool IsValidDate(const CivilDate& date) {
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12)
        return false;
    return date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

// Howard Hinnant's days_from_civil / civil_from_days (public-domain algorithms).
std::int64_t DaysFromCivil(const CivilDate& date) {
    const std::int64_t year = date.month <= 2 ? date.year - 1 : date.year;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t month = date.month;
    const std::int64_t day_of_year =
        (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

CivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

double LocalSeconds(const CivilDate& date, int hour, int minute, double second) {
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
    return CivilFromDays(static_cast<std::int64_t>(std::floor(LocalNow() / kSecondsPerDay)));
}

}  // namespace platform

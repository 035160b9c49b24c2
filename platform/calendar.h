#pragma once
// The local calendar, for the one computation in the app that needs a date: the subscription
// days left (the account service names the last valid day as a local date). Everything else
// runs on the runtime's clock, which counts seconds and knows no dates.
//
// Local time is kept as a civil-time count: seconds since 1970-01-01 00:00 as the phone's
// wall clock reads (no time-zone arithmetic), so two local readings subtract as a wall clock
// would, exactly as the days-left rule expects.
//
// ClockCalendar ties the calendar to the runtime's clock: a local date and time at the
// moment the clock read 0, plus the clock's seconds. The simulated phone starts it at a fixed
// date (tests move it with SetStart); the desktop app starts it at the wall clock's local time
// (platform/host/host_calendar.h).
//
// Not for: waits or timers (use the runtime's clock), or anything that needs time zones.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

inline constexpr double kSecondsPerDay = 86400.0;

// A real day of the proleptic Gregorian calendar, years 1 to 9999.
bool IsValidDate(const CivilDate& date);
// Days since 1970-01-01 (negative before it).
std::int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(std::int64_t days);
// The civil-time count of that date at the given local time of day.
double LocalSeconds(const CivilDate& date, int hour = 0, int minute = 0, double second = 0.0);
// "YYYYMMDD": exactly eight digits forming a valid date, or nothing.
inline constexpr std::size_t kCompactDateLength = 8;
std::optional<CivilDate> ParseCompactDate(std::string_view eight_digits);

class Calendar {
  public:
    virtual ~Calendar() = default;
    // Now, as a civil-time count of local time.
    virtual double LocalNow() const = 0;
    // The local date now.
    CivilDate Today() const;
};

class ClockCalendar final : public Calendar {
  public:
    // `clock` gives the runtime's seconds; `start_local` is the local time when it read 0.
    ClockCalendar(double start_local, std::function<double()> clock)
        : start_local_(start_local), clock_(std::move(clock)) {}

    double LocalNow() const override { return start_local_ + (clock_ ? clock_() : 0.0); }
    // Moves the calendar: the local time at clock 0 becomes `start_local`.
    void SetStart(double start_local) { start_local_ = start_local; }
    double Start() const { return start_local_; }

  private:
    double start_local_;
    std::function<double()> clock_;
};

}  // namespace platform

#pragma once
// The phone's wall clock as a local civil-time count (see platform/calendar.h), read once to
// start the desktop app's ClockCalendar:
//   platform::ClockCalendar calendar(platform::WallClockLocalNow(), [&] { return clock.Now(); });

namespace platform {

// Seconds since 1970-01-01 00:00 local time, as the system's local time zone reads now.
double WallClockLocalNow();

}  // namespace platform

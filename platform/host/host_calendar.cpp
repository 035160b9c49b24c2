/*
 * Splits the system clock into whole seconds, which become local civil fields, and the fraction
 * left over, which is added back to the seconds.
 */
#include "platform/host/host_calendar.h"

#include <chrono>
#include <ctime>

#include "platform/calendar.h"

namespace platform {

double WallClockLocalNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const double fraction =
        std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds))
            .count();
    // tm counts years from 1900 and months from 0.
    return LocalSeconds({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour,
                        local.tm_min, local.tm_sec + fraction);
}

}  // namespace platform

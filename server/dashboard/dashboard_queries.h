#pragma once
// The numbers of the author's dashboard, each as a small table (named columns, rows of
// values) that the pages plot and the CSV export writes as it stands. Counts come from the
// counters of UsageRollup, summed in SQL over an index; the recent events and the leads are
// the newest rows only, never the whole record.
//
// A period is a range of whole local days at a fixed UTC offset (a multiple of 30 minutes,
// as the counters are kept per half hour).

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/database.h"

namespace server {

struct Period {
    std::chrono::sys_days first_day;  // local calendar days, both included
    std::chrono::sys_days last_day;
    int utc_offset_minutes = 0;

    // From "YYYY-MM-DD" texts and an offset text in minutes ("" = defaults: the 30 days up
    // to today at UTC+0). Nothing when a text is malformed, the offset is not a multiple of
    // 30 within -12 h..+14 h, or the range is reversed or longer than 366 days.
    static std::optional<Period> Parse(const std::string& from, const std::string& to,
                                       const std::string& offset_minutes,
                                       std::chrono::system_clock::time_point now);
    std::int64_t FirstBucket() const;
    std::int64_t EndBucket() const;  // one past the last
};

struct ResultTable {
    std::vector<std::string> columns;
    std::vector<std::vector<nlohmann::json>> rows;
};

nlohmann::json ToJson(const ResultTable& table);

class DashboardQueries {
  public:
    explicit DashboardQueries(Database& database);

    // Scans per local day, every day of the period (zero where none); `marker` narrows it.
    ResultTable ScansPerDay(const Period& period, const std::string& marker = "") const;
    // The most scanned pages, at most `limit`.
    ResultTable TopPages(const Period& period, int limit) const;
    // Video plays against 3D views, and both by platform.
    ResultTable ContentViews(const Period& period, const std::string& marker = "") const;
    ResultTable Platforms(const Period& period, const std::string& marker = "") const;
    // Lead forms (opt-in, call-in) and social clicks per marker and call to action.
    ResultTable CallsToAction(const Period& period, const std::string& marker = "") const;
    // Sign-ups, registrations, logins, session checks and device tokens.
    ResultTable Accounts(const Period& period) const;
    // Report locations rounded to 0.1 degree, most reports first.
    ResultTable Places(const Period& period, int limit) const;
    // The newest events of one marker (time, event, detail), no personal data.
    ResultTable RecentEvents(const std::string& marker, int limit) const;
    // Lead forms and social clicks as recorded, newest first, with the reader's e-mail and
    // phone: personal data, for signed-in authors only.
    ResultTable Leads(const Period& period, int limit) const;

  private:
    Database& database_;
};

}  // namespace server

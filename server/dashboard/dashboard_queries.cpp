/*
 * Answers the dashboard's questions by summing usage counters in SQL and shaping the rows into
 * small tables. Period::Parse turns request texts into local days, and FirstBucket and EndBucket
 * turn those into a half-open range of half-hour buckets. Most counter queries then go through
 * Over, which reads whole UTC days from a daily table and the edges from a half-hour table. Each
 * query collects its values in a Bound, whose numbered placeholders must match the vector handed
 * to the database. RecentEvents and Leads read recorded rows instead of counters.
 */
#include "server/dashboard/dashboard_queries.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "server/dashboard/usage_rollup.h"

namespace server {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward minus infinity, where C++ division rounds toward zero. Times before 1970 need
// this: -1 / 48 is 0 in C++, but bucket -1 belongs to day -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// A statement's values, bound as ?1, ?2, ... in the order they are added.
class Bound {
  public:
    // The size is read after the push, so numbering starts at 1. The caller puts only the returned
    // placeholder into the SQL, never the value, and may repeat it wherever the same value is
    // needed.
    std::string Add(SqlValue value) {
        values_.push_back(std::move(value));
        std::string placeholder = "?";
        placeholder += std::to_string(values_.size());
        return placeholder;
    }
    const std::vector<SqlValue>& Values() const { return values_; }

  private:
    std::vector<SqlValue> values_;
};

// The rows of `columns` under `filter` over the period: the whole UTC days inside it from the
// daily table, the partial days at either end from the half-hour table.
std::string Over(const Period& period, const std::string& half_hours, const std::string& whole_days,
                 const std::string& columns, const std::string& filter, Bound& bound) {
    const std::int64_t first = period.FirstBucket();
    const std::int64_t end = period.EndBucket();
    // The start is rounded up and the end down, so only UTC days that lie fully inside the period
    // use the daily table. For 2 and 3 January 1970 at UTC+1 the buckets are 46 up to 142:
    // first_day is (46 + 47) / 48 = 1 and end_day is 142 / 48 = 2, which leaves day 1 as the one
    // whole day.
    const std::int64_t first_day = FloorDiv(first + kBucketsPerDay - 1, kBucketsPerDay);
    const std::int64_t end_day = FloorDiv(end, kBucketsPerDay);
    // The filter text is repeated in each part, and any placeholder in it keeps its number, so one
    // bound value serves all parts. The filter must not be empty, since the key's range is joined
    // to it with AND.
    const auto part = [&](const std::string& table, const char* key, std::int64_t from,
                          std::int64_t to) {
        return "SELECT " + columns + " FROM " + table + " WHERE " + filter + " AND " + key +
               " >= " + bound.Add(from) + " AND " + key + " < " + bound.Add(to);
    };
    // No whole UTC day fits, as for a single local day at UTC+1 (buckets 46 up to 94, both days
    // 1). Splitting here could count buckets twice or miss them, so one half-hour range covers
    // everything.
    if (first_day >= end_day) {
        return part(half_hours, "bucket", first, end);
    }
    // The three ranges meet without overlap: in the example above, buckets 46 to 47, day 1, then
    // buckets 96 to 141. At UTC+0 both edge ranges are empty and add no rows. UNION ALL is needed
    // because plain UNION would drop equal rows and lose their counts.
    return part(half_hours, "bucket", first, first_day * kBucketsPerDay) + " UNION ALL " +
           part(whole_days, "day", first_day, end_day) + " UNION ALL " +
           part(half_hours, "bucket", end_day * kBucketsPerDay, end);
}

// The alias is there because PostgreSQL, before its newer releases, rejects a subquery in FROM
// without one.
std::string Subquery(const std::string& select) {
    std::string text = "(";
    text += select;
    text += ") AS spans";
    return text;
}

std::string EventCounts(const Period& period, const std::string& columns, const std::string& filter,
                        Bound& bound) {
    return Subquery(Over(period, "rollup_events", "rollup_daily", columns, filter, bound));
}

// Exactly three conversions must succeed. The extra %c catches trailing characters that the length
// test lets through: "2024-1-05x" has ten characters but converts four items, so it is refused.
std::optional<sys_days> ParseDay(const std::string& text) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    char tail = 0;
    if (text.size() != 10 ||
        std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &tail) != 3) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    // The scan accepts any digits, so dates the calendar lacks, such as 2023-02-30, are turned
    // away here before they can become a different day.
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_days{date};
}

std::string DayText(sys_days day) {
    const std::chrono::year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Flooring the day keeps the time of day between 0 and 86399 even for negative input. For 90061
// the day is 1 and 3661 seconds remain, giving 1970-01-02T01:01:01Z. The fields have a fixed
// width, so for four-digit years text order is time order, which Leads relies on.
std::string InstantText(std::int64_t seconds) {
    const sys_days day{days{FloorDiv(seconds, kSecondsPerDay)}};
    const std::int64_t in_day = seconds - day.time_since_epoch().count() * kSecondsPerDay;
    char text[32];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:%02dZ", DayText(day).c_str(),
                  static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                  static_cast<int>(in_day % 60));
    return text;
}

// Reads a count in whichever form the database returns it. A value that is neither integer nor
// text counts as 0, while text that does not start with a number makes std::stoll throw.
std::int64_t Integer(const SqlValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return std::stoll(*text);  // PostgreSQL hands SUM() back as numeric text
    }
    return 0;
}

std::string Text(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    return "";
}

// " AND marker = ?N" when a marker narrows the query.
std::string MarkerFilter(const std::string& marker, Bound& bound) {
    return marker.empty() ? "" : " AND marker = " + bound.Add(marker);
}

// A missing key and a value that is not a string both give an empty text, so callers need no
// checks of their own.
std::string JsonText(const nlohmann::json& values, const char* key) {
    const auto found = values.find(key);
    return found != values.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

std::optional<Period> Period::Parse(const std::string& from, const std::string& to,
                                    const std::string& offset_minutes,
                                    std::chrono::system_clock::time_point now) {
    Period period;
    // The offset is read first because it decides which local day counts as today.
    if (!offset_minutes.empty()) {
        size_t used = 0;
        int offset = 0;
        try {
            offset = std::stoi(offset_minutes, &used);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        // Comparing the used length refuses trailing text such as "60x", which std::stoi alone
        // would read as 60. The multiple of 30 makes local midnight fall exactly on a bucket
        // boundary.
        if (used != offset_minutes.size() || offset % 30 != 0 || offset < -12 * 60 ||
            offset > 14 * 60) {
            return std::nullopt;
        }
        period.utc_offset_minutes = offset;
    }
    // Shifting the clock before flooring gives the local date: 23:00 UTC on the 5th at offset 120
    // is 01:00 on the 6th, so today is the 6th.
    const auto local_now = now + std::chrono::minutes(period.utc_offset_minutes);
    const sys_days today = std::chrono::floor<days>(local_now);
    const auto last = to.empty() ? std::optional<sys_days>(today) : ParseDay(to);
    // Both ends are included, so going back 29 days gives 30. When only the end is given, the 30
    // days lead up to that end and not to today.
    const auto first = from.empty()
                           ? (last ? std::optional<sys_days>(*last - days{29}) : std::nullopt)
                           : ParseDay(from);
    // A difference of 365 days is a range of 366 with both ends counted, so a full leap year still
    // passes.
    if (!first || !last || *first > *last || *last - *first > days{365}) {
        return std::nullopt;
    }
    period.first_day = *first;
    period.last_day = *last;
    return period;
}

// Local midnight comes earlier in UTC when the offset is positive, hence the subtraction. For 2
// January 1970 at offset 60 this is (86400 - 3600) / 1800 = 46.
std::int64_t Period::FirstBucket() const {
    const std::int64_t seconds =
        first_day.time_since_epoch().count() * kSecondsPerDay - utc_offset_minutes * 60;
    return FloorDiv(seconds, kSecondsPerBucket);
}

// Adding 1 counts the last day in. The offset is fixed for the whole period, so every local day
// has the same number of buckets.
std::int64_t Period::EndBucket() const {
    return FirstBucket() + ((last_day - first_day).count() + 1) * kBucketsPerDay;
}

nlohmann::json ToJson(const ResultTable& table) {
    return {{"columns", table.columns}, {"rows", table.rows}};
}

// Keeps only a reference, so the database must outlive this object.
DashboardQueries::DashboardQueries(Database& database) : database_(database) {}

ResultTable DashboardQueries::ScansPerDay(const Period& period, const std::string& marker) const {
    Bound bound;
    // Both bounds are bound once, and the first is used twice in the statement: as the origin of
    // the day number and as the lower limit. That limit also keeps the difference from going
    // negative, so the integer division numbers days from 0.
    const std::string first = bound.Add(period.FirstBucket());
    const std::string end = bound.Add(period.EndBucket());
    // All markers from the series; one marker from its own counters (indexed by marker).
    const std::string table = marker.empty() ? "rollup_series" : "rollup_events";
    // The day is counted from the period's first bucket, so any offset cuts days correctly.
    const auto rows = database_.Query(
        "SELECT (bucket - " + first + ") / " + std::to_string(kBucketsPerDay) +
            " AS day, SUM(n) FROM " + table + " WHERE event = 'scan' AND bucket >= " + first +
            " AND bucket < " + end + MarkerFilter(marker, bound) + " GROUP BY day",
        bound.Values());
    std::map<std::int64_t, std::int64_t> per_day;
    for (const SqlRow& row : rows) {
        per_day[Integer(row.at(0))] = Integer(row.at(1));
    }
    ResultTable table_out{{"day", "scans"}, {}};
    const std::int64_t day_count = (period.last_day - period.first_day).count() + 1;
    // The query returns no row for a day without scans. Walking every day and reading the map with
    // [] fills such gaps with 0 and puts the days in order.
    for (std::int64_t day = 0; day < day_count; ++day) {
        table_out.rows.push_back({DayText(period.first_day + days{day}), per_day[day]});
    }
    return table_out;
}

ResultTable DashboardQueries::TopPages(const Period& period, int limit) const {
    Bound bound;
    const std::string spans = EventCounts(period, "marker, n", "event = 'scan'", bound);
    ResultTable table{{"marker", "scans"}, {}};
    // Ordering by marker after the count settles ties, so equal pages keep their order, and the
    // limit cuts at the same place each time.
    for (const SqlRow& row :
         database_.Query("SELECT marker, SUM(n) AS scans FROM " + spans +
                             " GROUP BY marker ORDER BY scans DESC, marker LIMIT " +
                             bound.Add(std::int64_t{limit}),
                         bound.Values())) {
        table.rows.push_back({Text(row.at(0)), Integer(row.at(1))});
    }
    return table;
}

ResultTable DashboardQueries::ContentViews(const Period& period, const std::string& marker) const {
    Bound bound;
    const std::string filter = "event IN ('video', 'model')" + MarkerFilter(marker, bound);
    // Starting both counts at zero keeps two rows in the table even when one kind, or both, had no
    // views.
    std::map<std::string, std::int64_t> views = {{"video", 0}, {"model", 0}};
    for (const SqlRow& row :
         database_.Query("SELECT event, SUM(n) FROM " +
                             EventCounts(period, "event, n", filter, bound) + " GROUP BY event",
                         bound.Values())) {
        views[Text(row.at(0))] = Integer(row.at(1));
    }
    return {{"content", "views"}, {{"video plays", views["video"]}, {"3D views", views["model"]}}};
}

ResultTable DashboardQueries::Platforms(const Period& period, const std::string& marker) const {
    Bound bound;
    const std::string filter = "event IN ('video', 'model')" + MarkerFilter(marker, bound);
    ResultTable table{{"platform", "views"}, {}};
    for (const SqlRow& row : database_.Query("SELECT detail, SUM(n) AS views FROM " +
                                                 EventCounts(period, "detail, n", filter, bound) +
                                                 " GROUP BY detail ORDER BY views DESC, detail",
                                             bound.Values())) {
        const std::string platform = Text(row.at(0));
        // Only this one name is changed for display; other platform values pass through as stored.
        table.rows.push_back({platform == "ios" ? "iOS" : platform, Integer(row.at(1))});
    }
    return table;
}

ResultTable DashboardQueries::CallsToAction(const Period& period, const std::string& marker) const {
    Bound bound;
    const std::string filter =
        "event IN ('optin', 'callin', 'social')" + MarkerFilter(marker, bound);
    ResultTable table{{"marker", "action", "detail", "count"}, {}};
    for (const SqlRow& row : database_.Query(
             "SELECT marker, event, detail, SUM(n) AS total FROM " +
                 EventCounts(period, "marker, event, detail, n", filter, bound) +
                 " GROUP BY marker, event, detail ORDER BY total DESC, marker, event, detail",
             bound.Values())) {
        const std::string event = Text(row.at(1));
        // The filter admits three events, so whatever is neither "optin" nor "callin" here is
        // "social". An event added to the filter needs its own label, or it would be shown as a
        // social click.
        table.rows.push_back({Text(row.at(0)),
                              event == "optin"    ? "opt-in form"
                              : event == "callin" ? "call-in"
                                                  : "social click",
                              Text(row.at(2)), Integer(row.at(3))});
    }
    return table;
}

ResultTable DashboardQueries::Accounts(const Period& period) const {
    Bound bound;
    std::map<std::string, std::int64_t> counts;
    for (const SqlRow& row : database_.Query(
             "SELECT event, SUM(n) FROM " +
                 EventCounts(period, "event, n",
                             "event IN ('signup', 'registration', 'login', 'session_check',"
                             " 'token')",
                             bound) +
                 " GROUP BY event",
             bound.Values())) {
        counts[Text(row.at(0))] = Integer(row.at(1));
    }
    // Reading with [] gives 0 for an event without rows, so the table has the same five rows for
    // every period.
    return {{"what", "count"},
            {{"sign-ups", counts["signup"]},
             {"registrations", counts["registration"]},
             {"logins", counts["login"]},
             {"session checks", counts["session_check"]},
             {"push tokens", counts["token"]}}};
}

ResultTable DashboardQueries::Places(const Period& period, int limit) const {
    Bound bound;
    // Places have their own pair of tables, so this calls Over directly instead of EventCounts.
    // There is nothing to narrow by, but Over needs some condition, and "n > 0" fills that place.
    const std::string spans = Subquery(
        Over(period, "rollup_places", "rollup_places_daily", "lat10, long10, n", "n > 0", bound));
    ResultTable table{{"latitude", "longitude", "reports"}, {}};
    for (const SqlRow& row :
         database_.Query("SELECT lat10, long10, SUM(n) AS reports FROM " + spans +
                             " GROUP BY lat10, long10 ORDER BY reports DESC, lat10, long10 LIMIT " +
                             bound.Add(std::int64_t{limit}),
                         bound.Values())) {
        // Coordinates are stored as whole tenths of a degree, so 523 becomes 52.3. Grouping on the
        // integers avoids comparing fractions.
        table.rows.push_back({static_cast<double>(Integer(row.at(0))) / 10.0,
                              static_cast<double>(Integer(row.at(1))) / 10.0, Integer(row.at(2))});
    }
    return table;
}

ResultTable DashboardQueries::RecentEvents(const std::string& marker, int limit) const {
    ResultTable table{{"time", "event", "detail"}, {}};
    for (const SqlRow& row : database_.Query("SELECT at, event, detail FROM recent_events"
                                             " WHERE marker = ?1 ORDER BY at DESC LIMIT ?2",
                                             {marker, std::int64_t{limit}})) {
        table.rows.push_back({Text(row.at(0)), Text(row.at(1)), Text(row.at(2))});
    }
    return table;
}

ResultTable DashboardQueries::Leads(const Period& period, int limit) const {
    // Recorded actions carry a time and not a bucket, so the period's bounds go back to seconds
    // and then to text. The end stays exclusive.
    const std::int64_t first = period.FirstBucket() * kSecondsPerBucket;
    const std::int64_t end = period.EndBucket() * kSecondsPerBucket;
    ResultTable table{{"time", "marker", "action", "email", "phone", "device"}, {}};
    for (const SqlRow& row :
         database_.Query("SELECT at, request_values FROM actions WHERE at >= ?1 AND at < ?2"
                         " ORDER BY at DESC LIMIT ?3",
                         {InstantText(first), InstantText(end), std::int64_t{limit}})) {
        // With exceptions turned off, malformed JSON yields a discarded value, which is not an
        // object. Such a row is skipped instead of failing the whole table, but it has already
        // counted toward the limit, so fewer rows may come back.
        const auto values = nlohmann::json::parse(Text(row.at(1)), nullptr, false);
        if (!values.is_object()) {
            continue;
        }
        const std::string social = JsonText(values, "socialID");
        // A social ID decides first, whatever the other fields say. Without one, only the text "0"
        // in iscallin makes an opt-in form; any other value, or none, makes a call-in.
        const std::string action = !social.empty()                       ? "social: " + social
                                   : JsonText(values, "iscallin") == "0" ? "opt-in form"
                                                                         : "call-in";
        table.rows.push_back({Text(row.at(0)), JsonText(values, "marker_name"), action,
                              JsonText(values, "email"), JsonText(values, "phone"),
                              JsonText(values, "unique_id")});
    }
    return table;
}

}  // namespace server

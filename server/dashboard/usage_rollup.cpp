/*
 * Turns recorded requests into dashboard events and adds them to the counter tables.
 * CountedEventOf picks the event name, marker, detail and location out of a request's JSON;
 * CountAllForDashboard then sums a batch in memory by key and writes each sum with one upsert. The
 * half-hour and day tables are fed from the same events in the same call, so both resolutions
 * agree as long as the caller's statements succeed or fail together.
 */
#include "server/dashboard/usage_rollup.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace server {

namespace {

// A missing key and a value that is not a string both read as "", so a number such as 5 in the
// JSON counts as absent.
std::string Text(const nlohmann::json& values, const char* key) {
    const auto found = values.find(key);
    return found != values.end() && found->is_string() ? found->get<std::string>() : "";
}

// Latitudes and longitudes arrive as the app's decimal texts; anything else is no location.
std::optional<double> Degrees(const nlohmann::json& values, const char* key, double limit) {
    const std::string text = Text(values, key);
    if (text.empty()) {
        return std::nullopt;
    }
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        // stod stops at the first character it cannot use, so "12.5abc" uses 4 of 8 characters and
        // is refused. It also accepts "nan", which would pass the range test because comparisons
        // with NaN are false; hence isfinite.
        if (used != text.size() || !std::isfinite(value) || std::fabs(value) > limit) {
            return std::nullopt;
        }
        return value;
    } catch (const std::exception&) {
        // stod throws for text that starts with no number and for a value too large for a double;
        // both mean no location.
        return std::nullopt;
    }
}

// A reader's place, when the app knew it: the app sends "0" and "0" when it has no location,
// and those readers are not all at one point of the Gulf of Guinea.
void PlaceOf(const nlohmann::json& values, CountedEvent& counted) {
    counted.latitude = Degrees(values, "lat", 90.0);
    counted.longitude = Degrees(values, "long", 180.0);
    // Both must be zero: latitude 0 with longitude 30 is a real place and is kept. An absent value
    // does not compare equal to 0.0, so a half-known location passes through here and is left out
    // later, when the places are counted.
    if (counted.latitude == 0.0 && counted.longitude == 0.0) {
        counted.latitude.reset();
        counted.longitude.reset();
    }
}

CountedEvent Event(std::string event, std::string marker = "", std::string detail = "") {
    CountedEvent counted;
    counted.event = std::move(event);
    counted.marker = std::move(marker);
    counted.detail = std::move(detail);
    return counted;
}

CountedEvent ActionEvent(const nlohmann::json& values) {
    CountedEvent counted = Event("", Text(values, "marker_name"));
    const std::string social = Text(values, "socialID");
    if (!social.empty()) {
        counted.event = "social";
        counted.detail = social;
    } else {
        // A social id takes precedence over this flag. Without one, exactly "0" means opt-in; a
        // missing or different value counts as a call-in.
        counted.event = Text(values, "iscallin") == "0" ? "optin" : "callin";
    }
    return counted;
}

CountedEvent UsageEvent(const nlohmann::json& values) {
    // Exactly "Video" counts as a video; a missing or different type counts as a model.
    CountedEvent counted = Event(Text(values, "type") == "Video" ? "video" : "model",
                                 Text(values, "Model"), Text(values, "os"));
    PlaceOf(values, counted);
    return counted;
}

CountedEvent ScanEvent(const nlohmann::json& values) {
    CountedEvent counted = Event("scan", Text(values, "marker_name"));
    PlaceOf(values, counted);
    return counted;
}

// Rounds to the nearest tenth, halves away from zero: 51.47 becomes 515 and -0.14 becomes -1. An
// integer key lets nearby reports share one counter without comparing doubles.
std::int64_t Tenths(double degrees) {
    return static_cast<std::int64_t>(std::llround(degrees * 10.0));
}

}  // namespace

CountedEvent CountedEventOf(RecordKind kind, const nlohmann::json& values) {
    switch (kind) {
        case RecordKind::Scan:
            return ScanEvent(values);
        case RecordKind::Usage:
            return UsageEvent(values);
        case RecordKind::Action:
            return ActionEvent(values);
        case RecordKind::DeviceToken:
            return Event("token");
        case RecordKind::SignUp:
            return Event("signup");
        case RecordKind::Registration:
            return Event("registration");
        case RecordKind::Login:
            return Event("login");
        case RecordKind::SessionCheck:
            return Event("session_check");
    }
    // The switch has no default, so a compiler can warn when a new kind has no case; a value
    // outside the enum ends here.
    throw std::logic_error("unknown record kind");
}

std::int64_t BucketOf(std::chrono::system_clock::time_point at) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    // Floor division, so instants before 1970 still fall in the bucket that holds them.
    return seconds >= 0 ? seconds / kSecondsPerBucket
                        : -((-seconds + kSecondsPerBucket - 1) / kSecondsPerBucket);
}

void CountForDashboard(SqlRunner& runner, const CountedEvent& event,
                       std::chrono::system_clock::time_point at, const std::string& at_text) {
    // A batch of one, so single and grouped events share the same statements. The local outlives
    // the call, which is all the pointer needs.
    const CountedAt one{event, at, at_text};
    CountAllForDashboard(runner, {&one});
}

void CountAllForDashboard(SqlRunner& runner, const std::vector<const CountedAt*>& events) {
    using MarkerKey = std::tuple<std::string, std::int64_t, std::string, std::string>;
    using PlaceKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    // std::map walks its keys in sorted order, so two batches that share counters update them in
    // the same order, which keeps their row locks from crossing on PostgreSQL.
    std::map<MarkerKey, std::int64_t> per_bucket;
    std::map<MarkerKey, std::int64_t> per_day;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> series;
    std::map<PlaceKey, std::int64_t> places;
    std::map<PlaceKey, std::int64_t> places_daily;
    std::vector<SqlValue> recent;
    for (const CountedAt* counted : events) {
        const CountedEvent& event = counted->event;
        const std::int64_t bucket = BucketOf(counted->at);
        // Floor division again: buckets 0 to 47 are day 0, 48 is day 1, and -1 is day -1.
        const std::int64_t day = bucket >= 0 ? bucket / kBucketsPerDay
                                             : -((-bucket + kBucketsPerDay - 1) / kBucketsPerDay);
        ++per_bucket[{event.event, bucket, event.marker, event.detail}];
        ++per_day[{event.event, day, event.marker, event.detail}];
        ++series[{event.event, bucket}];
        if (event.latitude && event.longitude) {
            const std::int64_t lat10 = Tenths(*event.latitude);
            const std::int64_t long10 = Tenths(*event.longitude);
            ++places[{bucket, lat10, long10}];
            ++places_daily[{day, lat10, long10}];
        }
        if (!event.marker.empty()) {
            // A flat list, four values to a row, in the order of the columns named in the insert
            // below. Events without a marker, such as logins, belong to no marker's page and are
            // left out.
            recent.insert(recent.end(),
                          {counted->at_text, event.event, event.marker, event.detail});
        }
    }
    for (const auto& [key, n] : per_bucket) {
        const auto& [event, bucket, marker, detail] = key;
        // On a conflict, excluded is the row that was offered: a stored 5 and an offered 3 become
        // 8. The addition happens inside the statement, so no count is read first and written back
        // stale.
        runner.Execute(
            "INSERT INTO rollup_events (event, bucket, marker, detail, n)"
            " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (event, bucket, marker, detail)"
            " DO UPDATE SET n = rollup_events.n + excluded.n",
            {event, bucket, marker, detail, n});
    }
    for (const auto& [key, n] : per_day) {
        const auto& [event, day, marker, detail] = key;
        runner.Execute(
            "INSERT INTO rollup_daily (event, day, marker, detail, n)"
            " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (event, day, marker, detail)"
            " DO UPDATE SET n = rollup_daily.n + excluded.n",
            {event, day, marker, detail, n});
    }
    for (const auto& [key, n] : series) {
        runner.Execute(
            "INSERT INTO rollup_series (event, bucket, n) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (event, bucket) DO UPDATE SET n = rollup_series.n + excluded.n",
            {key.first, key.second, n});
    }
    for (const auto& [key, n] : places) {
        const auto& [bucket, lat10, long10] = key;
        runner.Execute(
            "INSERT INTO rollup_places (bucket, lat10, long10, n) VALUES (?1, ?2, ?3, ?4)"
            " ON CONFLICT (bucket, lat10, long10) DO UPDATE SET n = rollup_places.n + excluded.n",
            {bucket, lat10, long10, n});
    }
    for (const auto& [key, n] : places_daily) {
        const auto& [day, lat10, long10] = key;
        runner.Execute(
            "INSERT INTO rollup_places_daily (day, lat10, long10, n) VALUES (?1, ?2, ?3, ?4)"
            " ON CONFLICT (day, lat10, long10)"
            " DO UPDATE SET n = rollup_places_daily.n + excluded.n",
            {day, lat10, long10, n});
    }
    // An INSERT with no rows after VALUES is not valid SQL, so a batch without markers skips it.
    if (!recent.empty()) {
        InsertRows(runner, "INSERT INTO recent_events (at, event, marker, detail) VALUES ", 4,
                   recent);
    }
}

}  // namespace server

#include "server/dashboard/usage_rollup.h"

#include <cmath>
#include <stdexcept>

namespace server {

namespace {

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
        if (used != text.size() || !std::isfinite(value) || std::fabs(value) > limit) {
            return std::nullopt;
        }
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A reader's place, when the app knew it: the app sends "0" and "0" when it has no location,
// and those readers are not all at one point of the Gulf of Guinea.
void PlaceOf(const nlohmann::json& values, CountedEvent& counted) {
    counted.latitude = Degrees(values, "lat", 90.0);
    counted.longitude = Degrees(values, "long", 180.0);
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
        counted.event = Text(values, "iscallin") == "0" ? "optin" : "callin";
    }
    return counted;
}

CountedEvent UsageEvent(const nlohmann::json& values) {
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
    const std::int64_t bucket = BucketOf(at);
    const std::int64_t day =
        bucket >= 0 ? bucket / kBucketsPerDay : -((-bucket + kBucketsPerDay - 1) / kBucketsPerDay);
    runner.Query(
        "INSERT INTO rollup_events (event, bucket, marker, detail, n) VALUES (?1, ?2, ?3, ?4, 1)"
        " ON CONFLICT (event, bucket, marker, detail) DO UPDATE SET n = rollup_events.n + 1",
        {event.event, bucket, event.marker, event.detail});
    runner.Query(
        "INSERT INTO rollup_daily (event, day, marker, detail, n) VALUES (?1, ?2, ?3, ?4, 1)"
        " ON CONFLICT (event, day, marker, detail) DO UPDATE SET n = rollup_daily.n + 1",
        {event.event, day, event.marker, event.detail});
    runner.Query(
        "INSERT INTO rollup_series (event, bucket, n) VALUES (?1, ?2, 1)"
        " ON CONFLICT (event, bucket) DO UPDATE SET n = rollup_series.n + 1",
        {event.event, bucket});
    if (event.latitude && event.longitude) {
        const std::int64_t lat10 = Tenths(*event.latitude);
        const std::int64_t long10 = Tenths(*event.longitude);
        runner.Query(
            "INSERT INTO rollup_places (bucket, lat10, long10, n) VALUES (?1, ?2, ?3, 1)"
            " ON CONFLICT (bucket, lat10, long10) DO UPDATE SET n = rollup_places.n + 1",
            {bucket, lat10, long10});
        runner.Query(
            "INSERT INTO rollup_places_daily (day, lat10, long10, n) VALUES (?1, ?2, ?3, 1)"
            " ON CONFLICT (day, lat10, long10) DO UPDATE SET n = rollup_places_daily.n + 1",
            {day, lat10, long10});
    }
    if (!event.marker.empty()) {
        runner.Query(
            "INSERT INTO recent_events (at, event, marker, detail) VALUES (?1, ?2, ?3, ?4)",
            {at_text, event.event, event.marker, event.detail});
    }
}

}  // namespace server

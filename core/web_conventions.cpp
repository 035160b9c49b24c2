/*
 * Builds request URLs as text and turns numbers into query values. A URL starts in one of the base
 * builders, becomes the prefix of a Query, grows by one pair per Add in call order and leaves
 * through Take; UsageReportUrl shows the whole path. The random source is shared by the whole
 * process, so SetRandomSource and ResetRandomSource change what every later RandomT call writes.
 */
#include "core/web_conventions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "core/constant.h"
#include "engine/log.h"
#include "platform/url_encoding.h"

namespace core {

namespace {

// Appends in place. The callers return by value, so the string behind the returned reference is
// copied out before their local goes away.
std::string& AppendApiPath(std::string& url, std::string_view script) {
    url += Constant::APP_URL;
    url += '/';
    url += script;
    url += '?';
    return url;
}

// The process's own generator: 53 random bits scaled into [0, 1), so 1 is never produced.
double DefaultRandom() {
    static std::mt19937_64 generator{std::random_device{}()};
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

// Created on first use and returned by reference, so the setters assign to the very function
// RandomT calls. It must not be left empty, because calling an empty std::function throws;
// SetRandomSource therefore turns an empty argument into DefaultRandom.
std::function<double()>& RandomSource() {
    static std::function<double()> source = DefaultRandom;
    return source;
}

template <class Number>
std::string FormatFixed(Number value) {
    if (!std::isfinite(value) || value == Number{0}) {
        return "0";  // also turns -0 into "0"; a non-finite coordinate is never sent as such
    }
    // Without a precision, to_chars writes the shortest digits that read back as the same Number,
    // so the type matters: 0.1f gives "0.1", but widened to double it would give
    // "0.10000000149011612". The buffer fits any finite double: the smallest positive one, about
    // 5e-324, takes 326 characters in fixed form.
    std::array<char, 400> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    if (error != std::errc{}) {
        return "0";
    }
    return std::string(buffer.data(), end);
}

}  // namespace

std::string ApiUrl(std::string_view script) {
    std::string url = Constant::BASE_URL;
    return AppendApiPath(url, script);
}

std::string ApiUrlWithExtraSlash(std::string_view script) {
    std::string url = Constant::BASE_URL + "/";
    return AppendApiPath(url, script);
}

std::string ContentFileUrl(std::string_view relative_path) {
    return Constant::BASE_URL + std::string(relative_path);
}

Query::Query(std::string prefix) : url_(std::move(prefix)) {}

void Query::AppendKey(std::string_view key) {
    // No separator after an empty prefix or a "?": "a.php?" becomes "a.php?k=1" and then
    // "a.php?k=1&m=2".
    if (!url_.empty() && url_.back() != '?') {
        url_ += '&';
    }
    url_ += key;
    url_ += '=';
}

Query& Query::Add(std::string_view key, std::string_view plain_value) {
    AppendKey(key);
    url_ += plain_value;
    return *this;
}

Query& Query::Add(std::string_view key, Typed typed_value) {
    AppendKey(key);
    // Encoded because a "&" in typed text would otherwise begin a new pair.
    url_ += platform::PercentEncode(typed_value.value);
    return *this;
}

Query& Query::Add(std::string_view key, int value) {
    AppendKey(key);
    url_ += FormatInt(value);
    return *this;
}

Query& Query::Add(std::string_view key, float value) {
    AppendKey(key);
    url_ += FormatFloat(value);
    return *this;
}

std::string FormatInt(long long value) {
    return std::to_string(value);
}
std::string FormatFloat(float value) {
    return FormatFixed(value);
}
std::string FormatDouble(double value) {
    return FormatFixed(value);
}

std::string RandomT() {
    return FormatDouble(RandomSource()());
}

void SetRandomSource(std::function<double()> source) {
    RandomSource() = source ? std::move(source) : std::function<double()>(DefaultRandom);
}

void ResetRandomSource() {
    RandomSource() = DefaultRandom;
}

std::string_view OsName(bool is_android) {
    return is_android ? "Android" : "ios";
}

std::string UsageReportUrl(UsageForm form, std::string_view marker, std::string_view device_id,
                           bool is_android, std::string_view version, float latitude,
                           float longitude) {
    Query query(ApiUrl("registerUser.php"));
    query.Add("Model", marker).Add("unique_id", device_id);
    if (form == UsageForm::Video) {
        query.Add("type", "Video").Add("rebrand_id", Constant::REBRAND_ID);
    } else {
        query.Add("rebrand_id", Constant::REBRAND_ID).Add("type", "markerless");
    }
    // Add copies its text into the URL, so the temporary string from RandomT only has to last
    // until the end of this statement.
    query.Add("os", OsName(is_android))
        .Add("version", version)
        .Add("lat", latitude)
        .Add("long", longitude)
        .Add("t", RandomT());
    return query.Take();
}

void LogRequestError(std::string_view error_text) {
    std::string line(error_text);
    // Works on the copy, one character at a time, so "\r\n" becomes two blanks.
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (line.empty()) {
        line = "request failed";
    }
    engine::LogError(line);
}

}  // namespace core

#pragma once
// How the app composes its requests to the content server and judges their replies; every
// controller that talks to the server goes through these helpers so the URLs stay byte-exact.
//
//   auto url = core::Query(core::ApiUrl("action.php"))
//                  .Add("marker_name", info.assets_name)   // identifiers: unchanged
//                  .Add("email", core::Typed{email})       // what the reader typed: encoded
//                  .Add("iscallin", 1)
//                  .Add("t", core::RandomT())
//                  .Take();
//   ...
//   if (core::ReplyFailed(request)) co_return;  // logs the error text as one line
//
// Touches only Constant (for the bases) and the log. Not for the account service's form POSTs:
// those carry their fields in the body, not in a query.

#include <concepts>
#include <functional>
#include <string>
#include <string_view>

namespace core {

// BASE_URL + APP_URL + "/" + script + "?" (one slash before the API folder).
std::string ApiUrl(std::string_view script);
// BASE_URL + "/" + APP_URL + "/" + script + "?": the scanner's marker-info request keeps an extra
// slash (two before the API folder); the server accepts both.
std::string ApiUrlWithExtraSlash(std::string_view script);
// BASE_URL + relative path, for files on the content server ("Video/x.mp4").
std::string ContentFileUrl(std::string_view relative_path);

// A value the reader typed or a social profile supplied: percent-encoded as a query component.
struct Typed {
    std::string_view value;
};

// Appends "key=value" pairs in call order: the first directly after a prefix ending with "?",
// every later one as "&key=value". Plain text values are appended unchanged.
class Query {
  public:
    explicit Query(std::string prefix);

    Query& Add(std::string_view key, std::string_view plain_value);
    Query& Add(std::string_view key, Typed typed_value);
    Query& Add(std::string_view key, int value);
    Query& Add(std::string_view key, float value);  // single precision (latitude, longitude)

    const std::string& Url() const { return url_; }
    // Moves the URL out; the builder is empty afterwards.
    std::string Take() { return std::move(url_); }

  private:
    void AppendKey(std::string_view key);
    std::string url_;
};

// Numbers as query text, "." as decimal separator, no exponent, 0 as "0".
std::string FormatInt(long long value);
std::string FormatFloat(float value);    // shortest text that reads back as the same float
std::string FormatDouble(double value);  // shortest text that reads back as the same double

// A fresh random number in [0, 1) as text, appended as "t" so that no cache answers a request.
std::string RandomT();
// Tests fix the numbers RandomT() writes; the source must return values in [0, 1).
void SetRandomSource(std::function<double()> source);
// Back to the process's own seeded generator.
void ResetRandomSource();

// "Android" on Android, "ios" everywhere else.
std::string_view OsName(bool is_android);

// The two key orders of the usage-tracking report "registerUser.php".
enum class UsageForm {
    Video,       // ...&unique_id=..&type=Video&rebrand_id=..&os=..
    Markerless,  // ...&unique_id=..&rebrand_id=..&type=markerless&os=..
};
// Latitude and longitude are 0 until the location provider has a fix.
std::string UsageReportUrl(UsageForm form, std::string_view marker, std::string_view device_id,
                           bool is_android, std::string_view version, float latitude,
                           float longitude);

// A finished web request as the reply judging sees it.
template <class Request>
concept FinishedRequest = requires(const Request& request) {
    { request.Failed() } -> std::convertible_to<bool>;
    { request.Error() } -> std::convertible_to<std::string_view>;
};

// Writes a request's error text as one log line (line breaks become blanks).
void LogRequestError(std::string_view error_text);

// True when the request failed (transport error or HTTP status 400 and above); its error text has
// then been logged and the caller ends its step, changing nothing.
template <FinishedRequest Request>
[[nodiscard]] bool ReplyFailed(const Request& request) {
    if (!request.Failed()) {
        return false;
    }
    LogRequestError(request.Error());
    return true;
}

}  // namespace core

#pragma once
// How the app reads the account service's replies ("userLogin", "checkUserSession"): a JSON
// object whose values are taken in their JSON text form. A string keeps its surrounding double
// quotes (abc reads as "abc", five characters), a number reads as its decimal text, true and
// false as "true" and "false", null as "null". The stored "USERID", "SESSIONID" and "SID" hold
// that form; the session check removes the wrapping quotes before sending them back.
//
// Also the days left of a subscription: the reply's "expires" is a JSON string whose first eight
// characters are its last valid day, YYYYMMDD, in local time.
//
// Not for: content-server replies (formats/records.h, error_code/error_msg).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "formats/read_result.h"
#include "platform/calendar.h"

namespace accounts {

// The JSON text form of a value: a string's characters wrapped in double quotes with nothing
// escaped (se"ss reads as "se"ss"); numbers, true, false and null as their JSON texts.
std::string TextForm(const nlohmann::json& value);

class AccountReply {
  public:
    // The body as a JSON object; a failure names what was wrong (for one log line).
    static ReadResult<AccountReply> Read(std::string_view body);

    // The text form of a member, or a failure naming the missing member.
    ReadResult<std::string> Member(std::string_view key) const;

    // The text form of "isValid" ("" when the reply has none).
    const std::string& IsValid() const { return is_valid_; }

    // The body for the log: "sessionID" and "userID" values replaced by their redacted form.
    std::string ForLog() const;

  private:
    explicit AccountReply(nlohmann::json object);
    nlohmann::json object_;
    std::string is_valid_;
};

// The last valid day from the text form of "expires": characters 1 to 8 (after the opening
// quote) as YYYYMMDD; nothing when they are not eight digits of a real date.
std::optional<platform::CivilDate> ReadExpiryDate(std::string_view expires_text_form);

// Days left: 00:00 local time of `expiry` minus `local_now`, in fractional days, plus 1, in
// single precision, rounded up. The expiry day itself gives 1 at any hour; the day after, 0.
float DaysLeft(const platform::CivilDate& expiry, double local_now);

// The steps the login and the session check share; each writes its own log lines.
// Reads the body, writes it to the log (identifiers redacted) and returns it when it is an
// object with "isValid"; otherwise one error line and nothing.
std::optional<AccountReply> ReadLoggedReply(std::string_view body);
// Keeps the text form of "expires" in Constant::EXPIRES and returns the days left as of
// `local_now`; one error line and nothing when "expires" is missing or not a date.
std::optional<float> ReadDaysLeft(const AccountReply& reply, double local_now);

// The stored text form as the account service sent it: the one pair of double quotes that wraps
// a string removed, any quote inside kept (se"ss stored as "se"ss" goes back as se"ss).
std::string WithoutWrappingQuotes(std::string_view text_form);

}  // namespace accounts

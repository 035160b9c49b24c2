/*
 * Turns the body of an account reply into a parsed object and gives its members out as text.
 * Callers begin with ReadLoggedReply, pick members with Member, and pass the same reply to
 * ReadDaysLeft, which runs "expires" through ReadExpiryDate and DaysLeft. Parsing and lookup
 * report failures as results; ReadLoggedReply and ReadDaysLeft turn those into one error line and
 * an empty optional.
 */
#include "accounts/account_reply.h"

#include <cmath>

#include "core/constant.h"
#include "engine/log.h"
#include "formats/reply_json.h"

namespace accounts {

std::string TextForm(const nlohmann::json& value) {
    // A string's characters as they are, nothing escaped: the session check removes the
    // wrapping quotes and sends back exactly what the service sent.
    if (value.is_string())
        return '"' + value.get_ref<const std::string&>() + '"';
    // The replace handler puts a substitute character where a nested string holds invalid UTF-8;
    // the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ReadResult<AccountReply> AccountReply::Read(std::string_view body) {
    auto tree = core::ParseReplyJson(body);
    if (!tree)
        return ReadResult<AccountReply>::Failure(tree.Error());
    if (!tree->is_object()) {
        return ReadResult<AccountReply>::Failure("account reply: expected an object, got " +
                                                 std::string(core::KindName(*tree)));
    }
    return ReadResult<AccountReply>::Success(AccountReply(std::move(*tree)));
}

// A missing "isValid" leaves is_valid_ empty. A member holding an empty string still reads as two
// quotes, so the two cases stay distinct.
AccountReply::AccountReply(nlohmann::json object) : object_(std::move(object)) {
    if (auto it = object_.find("isValid"); it != object_.end())
        is_valid_ = TextForm(*it);
}

ReadResult<std::string> AccountReply::Member(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end()) {
        return ReadResult<std::string>::Failure("account reply: no \"" + std::string(key) + "\"");
    }
    return ReadResult<std::string>::Success(TextForm(*it));
}

std::string AccountReply::ForLog() const {
    // Redaction works on a copy, because Member must still return the real identifiers from
    // object_.
    nlohmann::json shown = object_;
    for (const char* key : {"sessionID", "userID"}) {
        if (shown.contains(key))
            shown[key] = nlohmann::json(engine::Redacted(TextForm(shown[key])));
    }
    return shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<platform::CivilDate> ReadExpiryDate(std::string_view text_form) {
    // Nine characters are the minimum: the opening quote and eight digits. A bare number such as
    // 20250131 has only eight and gives nothing.
    if (text_form.size() < 1 + platform::kCompactDateLength)
        return std::nullopt;
    return platform::ParseCompactDate(text_form.substr(1, platform::kCompactDateLength));
}

float DaysLeft(const platform::CivilDate& expiry, double local_now) {
    // With expiry on 10 June, 18:00 on 8 June gives 1.25 + 1 = 2.25, so 3 days; 18:00 on 10 June
    // gives -0.75 + 1 = 0.25, so 1.
    const double days = (platform::LocalSeconds(expiry) - local_now) / platform::kSecondsPerDay;
    return std::ceil(static_cast<float>(days + 1.0));
}

std::optional<AccountReply> ReadLoggedReply(std::string_view body) {
    auto reply = AccountReply::Read(body);
    if (!reply) {
        engine::Log(body);
        engine::LogError(reply.Error());
        return std::nullopt;
    }
    engine::Log(reply->ForLog());
    if (reply->IsValid().empty()) {
        engine::LogError("account reply: no \"isValid\"");
        return std::nullopt;
    }
    return std::move(*reply);
}

std::optional<float> ReadDaysLeft(const AccountReply& reply, double local_now) {
    auto expires = reply.Member("expires");
    if (!expires) {
        engine::LogError(expires.Error());
        return std::nullopt;
    }
    // Stored before the date is parsed, so a text that is no date is kept as well.
    Constant::EXPIRES = *expires;
    auto last_day = ReadExpiryDate(*expires);
    if (!last_day) {
        engine::LogError("account reply: \"expires\" is not a date YYYYMMDD: " + *expires);
        return std::nullopt;
    }
    return DaysLeft(*last_day, local_now);
}

std::string WithoutWrappingQuotes(std::string_view text_form) {
    // The size test matters for a lone quote, which is both front and back: size - 2 would wrap
    // around. Numbers and true or false pass through unchanged.
    if (text_form.size() >= 2 && text_form.front() == '"' && text_form.back() == '"')
        text_form = text_form.substr(1, text_form.size() - 2);
    return std::string(text_form);
}

}  // namespace accounts

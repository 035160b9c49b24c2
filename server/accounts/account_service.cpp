/*
 * Answers login and session-check form posts and serves two HTML pages. Both posts take the same
 * path: FormValues validates the body, MayTry asks the attempt limiter, the account and session
 * books decide, Judged reports the result to the limiter, and the outcome is recorded and sent. A
 * step that refuses the request has already written the response, so its caller just returns. The
 * limiter is the only state the service owns besides its prefix; the books, the content and the
 * records are shared by reference.
 */
#include "server/accounts/account_service.h"

#include <chrono>
#include <thread>

#include <charconv>

#include "server/net/request_values.h"

namespace server {

namespace {

// Compares only the start, so a value with parameters such as "application/x-www-form-urlencoded;
// charset=UTF-8" passes too.
bool IsForm(const httplib::Request& request) {
    const std::string type = request.get_header_value("Content-Type");
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

// The form's values, or a 4xx already written.
std::optional<RequestValues> FormValues(const httplib::Request& request,
                                        httplib::Response& response,
                                        std::initializer_list<std::string_view> required) {
    if (!IsForm(request)) {
        ReplyBadRequest(response, 415, "expected a form-encoded body");
        return std::nullopt;
    }
    auto values = RequestValues::From(request);
    if (!values) {
        ReplyBadRequest(response, 400, "a form field is repeated");
        return std::nullopt;
    }
    if (!values->HasAll(required)) {
        ReplyBadRequest(response, 400, "a form field is missing");
        return std::nullopt;
    }
    return values;
}

// from_chars stops at the first character that is no digit, so "1001x" would give 1001; comparing
// the end pointer with the text's end rejects it. Overflow and empty text give nothing as well.
std::optional<std::int64_t> ParseUserId(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return id;
}

// The expiry is computed for each reply from the account's day count, so the same account gives a
// later date tomorrow.
nlohmann::json ValidReply(const Account& account, const std::string& session_id) {
    return {{"isValid", true},
            {"userID", account.user_id},
            {"sessionID", session_id},
            {"expires", ExpiryDateText(account.expires_in_days)}};
}

// Shared by rejected logins and failed checks, so the reply does not tell an unknown e-mail from a
// wrong password.
const nlohmann::json kInvalidReply = {{"isValid", false}};

}  // namespace

// All arguments but the prefix are kept as references, so those objects must outlive the service.
AccountService::AccountService(const ContentFolder& content, const AccountBook& accounts,
                               SessionBook& sessions, RecordStore& records, std::string prefix)
    : content_(content),
      accounts_(accounts),
      sessions_(sessions),
      records_(records),
      prefix_(std::move(prefix)) {}

// The handlers capture this, so the service must stay alive and in place for as long as the server
// can dispatch requests.
void AccountService::Install(httplib::Server& http) {
    http.Post(prefix_ + "/api/userLogin",
              [this](const httplib::Request& request, httplib::Response& response) {
                  Login(request, response);
              });
    http.Post(prefix_ + "/api/checkUserSession",
              [this](const httplib::Request& request, httplib::Response& response) {
                  CheckSession(request, response);
              });
    http.Get(prefix_ + "/subscribe/", [this](const httplib::Request&, httplib::Response& response) {
        ServePage("subscribe.html", response);
    });
    http.Get(prefix_ + "/my-account/lost-password/",
             [this](const httplib::Request&, httplib::Response& response) {
                 ServePage("lost-password.html", response);
             });
}

void AccountService::Login(const httplib::Request& request, httplib::Response& response) {
    const auto values = FormValues(request, response, {"email", "password"});
    if (!values) {
        return;
    }
    const std::string email = values->Get("email");
    const std::string account_key = "email " + Lowered(email);
    // Comes before Verify so that a refused attempt costs no PBKDF2 run and learns nothing about
    // the password.
    if (!MayTry(account_key, request, response))
        return;
    const auto account = accounts_.Verify(email, values->Get("password"));
    // Reported before the branch, so accepted and rejected logins both reach the limiter.
    Judged(account_key, request, account.has_value());
    if (!account) {
        records_.Record(RecordKind::Login, {{"email", email}, {"outcome", "rejected"}});
        ReplyJson(response, kInvalidReply);
        return;
    }
    const std::string session_id = sessions_.Open(account->user_id);
    records_.Record(RecordKind::Login,
                    {{"email", email}, {"userID", account->user_id}, {"outcome", "accepted"}});
    ReplyJson(response, ValidReply(*account, session_id));
}

void AccountService::CheckSession(const httplib::Request& request, httplib::Response& response) {
    const auto values = FormValues(request, response, {"sessionID", "userID"});
    if (!values) {
        return;
    }
    const std::string session_id = values->Get("sessionID");
    // Uses the text as sent, before parsing, so ids that are not numbers are limited and counted
    // as well.
    const std::string account_key = "user " + values->Get("userID");
    if (!MayTry(account_key, request, response))
        return;
    const auto user_id = ParseUserId(values->Get("userID"));
    const auto account = user_id ? accounts_.FindByUserId(*user_id) : std::nullopt;
    // The account test comes first for two reasons: user_id is dereferenced only when it was
    // parsed, and a session is not renewed for a user who is no longer in the account book.
    const bool valid = account && sessions_.Renew(session_id, *user_id);
    Judged(account_key, request, valid);
    records_.Record(RecordKind::SessionCheck,
                    {{"userID", values->Get("userID")}, {"outcome", valid ? "valid" : "invalid"}});
    // The account is dereferenced only when valid is true, which implies it was found.
    ReplyJson(response, valid ? ValidReply(*account, session_id) : kInvalidReply);
}

bool AccountService::MayTry(const std::string& account, const httplib::Request& request,
                            httplib::Response& response) {
    const AttemptVerdict verdict = attempts_.Judge(account, request.remote_addr);
    const int wait = verdict.wait_seconds;
    // The sleep runs inside the request handler, so a slowed attempt occupies its server thread
    // for that time and is then allowed to go on.
    if (wait == 0) {
        // Guesses at one account from many hosts are slowed, never refused to a clean host.
        if (verdict.delay_seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(verdict.delay_seconds));
        return true;
    }
    response.set_header("Retry-After", std::to_string(wait));
    ReplyJson(response,
              {{"isValid", false},
               {"error", "too many wrong attempts; try again in " + std::to_string(wait) + " s"}},
              429);
    return false;
}

// Needs the same key that was given to MayTry; a different one would count the result against
// another entry.
void AccountService::Judged(const std::string& account, const httplib::Request& request,
                            bool accepted) {
    if (accepted)
        attempts_.RecordSuccess(account, request.remote_addr);
    else
        attempts_.RecordFailure(account, request.remote_addr);
}

// Both names are constants passed by Install, so no text from the request reaches ReadFile.
void AccountService::ServePage(const char* name, httplib::Response& response) {
    const auto page = content_.ReadFile("account_site", name);
    if (!page) {
        ReplyBadRequest(response, 404, "not published");
        return;
    }
    response.set_content(*page, "text/html");
}

}  // namespace server

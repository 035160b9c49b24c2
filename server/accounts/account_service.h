#pragma once
// The textbook shop's account service under a path prefix (for example "/account"):
// form POSTs "<prefix>/api/userLogin" ("email", "password") and
// "<prefix>/api/checkUserSession" ("sessionID", "userID"), and the shop pages
// "<prefix>/subscribe/" and "<prefix>/my-account/lost-password/".
//
// Replies, as the app's readers expect them: {"isValid": true, "userID": <number>,
// "sessionID": "<hex>", "expires": "YYYYMMDD"} or {"isValid": false}. "isValid" is a JSON
// boolean, "expires" a JSON string whose first eight characters are the subscription's last
// day. An expired subscription still logs in (the app then tells the reader it has expired).
// A session check renews the session it names and answers with the same id.
// Logins and checks are recorded without passwords or session ids. Wrong guesses are limited
// per account and per client address (server/net/attempt_limiter.h): a refused attempt gets 429
// with {"isValid": false, "error": "..."} and a Retry-After header.

#include <httplib.h>

#include <string>

#include "server/accounts/account_book.h"
#include "server/accounts/session_book.h"
#include "server/content/content_folder.h"
#include "server/store/record_store.h"

#include "server/net/attempt_limiter.h"

namespace server {

class AccountService {
  public:
    AccountService(const ContentFolder& content, const AccountBook& accounts, SessionBook& sessions,
                   RecordStore& records, std::string prefix);

    void Install(httplib::Server& http);

  private:
    void Login(const httplib::Request& request, httplib::Response& response);
    void CheckSession(const httplib::Request& request, httplib::Response& response);
    void ServePage(const char* name, httplib::Response& response);

    // False (and a 429 reply) while `account` or the client must wait after wrong guesses.
    bool MayTry(const std::string& account, const httplib::Request& request,
                httplib::Response& response);
    void Judged(const std::string& account, const httplib::Request& request, bool accepted);

    const ContentFolder& content_;
    const AccountBook& accounts_;
    AttemptLimiter attempts_;
    SessionBook& sessions_;
    RecordStore& records_;
    std::string prefix_;
};

}  // namespace server

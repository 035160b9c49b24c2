#pragma once
// The query or form values of one request, each key at most once. A request that repeats a
// key is refused (it is ambiguous which value the server would act on).

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class RequestValues {
  public:
    // The request's values (query and, for form POSTs, body), or nothing when a key repeats.
    static std::optional<RequestValues> From(const httplib::Request& request);

    bool HasAll(std::initializer_list<std::string_view> keys) const;
    // The value of `key`, "" when absent.
    std::string Get(const std::string& key) const;
    // All values as one JSON object, leaving out the keys in `omitted`.
    nlohmann::json ToJson(std::initializer_list<std::string_view> omitted = {}) const;

  private:
    std::map<std::string, std::string> values_;
};

// JSON body with status `status`.
void ReplyJson(httplib::Response& response, const nlohmann::json& body, int status = 200);
// The scripts' own error form: {"error_code": code, "error_msg": message} with HTTP `status`.
void ReplyScriptError(httplib::Response& response, int status, int code,
                      const std::string& message);
// A 4xx/5xx with a short JSON body naming the problem.
void ReplyBadRequest(httplib::Response& response, int status, const std::string& message);

}  // namespace server

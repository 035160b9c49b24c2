/*
 * Gathers a request's parameters into a map with unique keys and builds the JSON replies. Handlers
 * get a RequestValues only through From, which yields nothing on a repeated key, so the lookups
 * need not consider duplicates. The two error replies differ only in body shape and both go
 * through ReplyJson.
 */
#include "server/net/request_values.h"

#include <algorithm>

namespace server {

std::optional<RequestValues> RequestValues::From(const httplib::Request& request) {
    RequestValues values;
    for (const auto& [key, value] : request.params) {
        // emplace refuses a key already present, so "a=1&a=1" is turned down too, though its
        // values agree.
        if (!values.values_.emplace(key, value).second) {
            return std::nullopt;
        }
    }
    return values;
}

bool RequestValues::HasAll(std::initializer_list<std::string_view> keys) const {
    return std::all_of(keys.begin(), keys.end(), [this](std::string_view key) {
        // A key sent with an empty value counts as present, which Get alone cannot tell from an
        // absent one.
        return values_.find(std::string(key)) != values_.end();
    });
}

std::string RequestValues::Get(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}

nlohmann::json RequestValues::ToJson(std::initializer_list<std::string_view> omitted) const {
    // Starts as an object so that no values give {} and not null. Values stay strings: 5 is sent
    // as "5".
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        if (std::find(omitted.begin(), omitted.end(), key) == omitted.end()) {
            object[key] = value;
        }
    }
    return object;
}

void ReplyJson(httplib::Response& response, const nlohmann::json& body, int status) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void ReplyScriptError(httplib::Response& response, int status, int code,
                      const std::string& message) {
    ReplyJson(response, {{"error_code", code}, {"error_msg", message}}, status);
}

void ReplyBadRequest(httplib::Response& response, int status, const std::string& message) {
    ReplyJson(response, {{"error", message}}, status);
}

}  // namespace server

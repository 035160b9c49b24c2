/*
 * Answers the app's script calls and file downloads over HTTP. Install binds URL patterns to
 * handlers: script requests pass through RunScript, which picks a handler from a table and parses
 * the request's values once, while downloads go to ServeFile. Script handlers check the required
 * keys first, then the tenant where they compare one, and only after that read the content folder
 * or write a record. Some refusals carry HTTP status 200 and put the failure in the reply's error
 * code instead. The kept marker replies are shared between requests and guarded by replies_mutex_.
 */
#include "server/content/content_api.h"

#include <functional>
#include <map>

#include "server/net/file_reply.h"

namespace server {

namespace {

// Sent as the reply's own error code, which is separate from the HTTP status: a refused form can
// have status 200 and code 422.
constexpr int kSuccess = 200;

bool LooksLikeEmail(const std::string& text) {
    const auto at = text.find('@');
    return at != std::string::npos && at > 0 && text.find('.', at) != std::string::npos &&
           text.back() != '.';
}

// The reply object of a content file, with "error_code" 200 unless the file says otherwise.
nlohmann::json WithSuccessCode(nlohmann::json document) {
    // An object that brings its own code keeps it, so {"error_code": 404} stays 404 while {"a": 1}
    // gains 200. An array or other non-object cannot take a key and passes through unchanged.
    if (document.is_object() && !document.contains("error_code")) {
        document["error_code"] = kSuccess;
    }
    // The parameter is a copy, so a cached document handed in by MarkerReply is not altered.
    return document;
}

}  // namespace

// Both the content folder and the record store are held by reference and must outlive this object.
ContentApi::ContentApi(const ContentFolder& content, RecordStore& records, std::string rebrand_id)
    : content_(content), records_(records), rebrand_id_(std::move(rebrand_id)) {}

// The handlers capture this, so the object must stay alive and in place for as long as the server
// can dispatch requests.
void ContentApi::Install(httplib::Server& http) {
    // The "/+" accepts one or more leading slashes, and the group takes a single path segment, the
    // script's name.
    http.Get(R"(/+AppAPIV6\.17/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 RunScript(request.matches[1], request, response);
             });
    http.Get(R"(/Video/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 ServeFile("Video", request, "video/mp4", response);
             });
    http.Get(R"(/assetbundle_android/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 ServeFile("assetbundle_android", request, "application/octet-stream", response);
             });
    // This does not collide with the pattern before it: there the captured segment cannot contain
    // a slash, so "2019/x" fails to match and falls through to this route.
    http.Get(R"(/assetbundle_android/2019/([^/]+))", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
        ServeFile("assetbundle_android/2019", request, "application/octet-stream", response);
    });
    http.Get(R"(/notification_images/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 ServeFile("notification_images", request, "image/png", response);
             });
    http.Get(R"(/thumbnails/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 ServeFile("thumbnails", request, "image/png", response);
             });
}

void ContentApi::RunScript(const std::string& script, const httplib::Request& request,
                           httplib::Response& response) {
    using Handler = void (ContentApi::*)(const RequestValues&, httplib::Response&);
    // Built once, on the first call, and only read afterwards, so concurrent requests can share it
    // without a lock. A new script needs an entry here and a handler of the same signature.
    static const std::map<std::string, Handler> kScripts = {
        {"get-marker-info.php", &ContentApi::MarkerInfo},
        {"registerUser.php", &ContentApi::UsageReport},
        {"action.php", &ContentApi::Action},
        {"getMarkerless.php", &ContentApi::Markerless},
        {"set-device-token.php", &ContentApi::DeviceToken},
        {"get-notification.php", &ContentApi::Notifications},
        {"get-current-version.php", &ContentApi::CurrentVersion},
        {"signupTest.php", &ContentApi::SignUp},
        {"registerLumora.php", &ContentApi::Registration},
    };
    const auto found = kScripts.find(script);
    if (found == kScripts.end()) {
        ReplyBadRequest(response, 404, "no such script");
        return;
    }
    // Parsing yields nothing when a key occurs twice, so handlers never have to choose between two
    // values for one key.
    const auto values = RequestValues::From(request);
    if (!values) {
        ReplyBadRequest(response, 400, "a query key is repeated");
        return;
    }
    std::invoke(found->second, this, *values, response);
}

void ContentApi::MarkerInfo(const RequestValues& values, httplib::Response& response) {
    if (!values.HasAll({"marker_name", "ud_id", "rebrand_id"})) {
        ReplyBadRequest(response, 400, "marker_name, ud_id and rebrand_id are required");
        return;
    }
    // The markerless view asks with rebrand_id "0"; the scanner with the tenant's id.
    const std::string rebrand_id = values.Get("rebrand_id");
    // "0" skips the tenant check here and the scan record further down; any other value must equal
    // the configured id.
    if (rebrand_id != "0" && !IsOurTenant(rebrand_id)) {
        ReplyScriptError(response, 404, 404, "Unknown rebrand.");
        return;
    }
    const std::string name = values.Get("marker_name");
    // Checked before the lookup so that an unsafe name gets 400 rather than the "no content" reply
    // that an absent file gets.
    if (!ContentFolder::IsSafeName(name)) {
        ReplyBadRequest(response, 400, "invalid marker name");
        return;
    }
    // The shared document is used rather than a copy because MarkerReply compares its pointer to
    // recognise the file's version. A missing marker returns before the recording step, so scans
    // of unknown markers leave no row.
    const auto marker = content_.SharedJson("markers", name + ".json");
    if (!marker) {
        ReplyScriptError(response, 200, 404, "No content found for this marker.");
        return;
    }
    // A scan is the scanner's question; the markerless view asks about a model it picked.
    // It is answered once its row is kept (503 while the records cannot be written).
    if (rebrand_id != "0") {
        records_.RecordInGroup(RecordKind::Scan, values.ToJson({"t"}));
    }
    response.status = 200;
    response.set_content(*MarkerReply(name, marker), "application/json");
}

// Serialises a marker's document once and hands the same text to later requests. An entry counts
// only while its source is the very document passed in; when the file changes, SharedJson returns
// a new pointer and the text is rebuilt.
std::shared_ptr<const std::string> ContentApi::MarkerReply(
    const std::string& name, const std::shared_ptr<const nlohmann::json>& marker) {
    {
        std::shared_lock lock(replies_mutex_);
        // Comparing pointers is enough because the entry owns its source: while the entry exists,
        // that document cannot be freed and its address reused for a newer one.
        if (const auto known = marker_replies_.find(name);
            known != marker_replies_.end() && known->second.source == marker) {
            return known->second.body;
        }
    }
    // Serialised with no lock held, so a large document does not hold up other requests. Two
    // threads may both build the text for one version; the later insert simply replaces an equal
    // one.
    auto body = std::make_shared<const std::string>(WithSuccessCode(*marker).dump());
    std::unique_lock lock(replies_mutex_);
    // A full cache is emptied rather than trimmed: at 20000 entries the next insert clears them
    // all. Replies already being sent stay valid, since callers hold their own shared pointer.
    if (marker_replies_.size() >= ContentFolder::kMaxCached) {
        marker_replies_.clear();
    }
    // Overwrites the entry of an earlier version; a plain insert would keep the outdated one and
    // make each later request rebuild the text.
    marker_replies_.insert_or_assign(name, Reply{marker, body});
    return body;
}

void ContentApi::UsageReport(const RequestValues& values, httplib::Response& response) {
    if (!values.HasAll({"Model", "unique_id", "type", "rebrand_id"})) {
        ReplyBadRequest(response, 400, "Model, unique_id, type and rebrand_id are required");
        return;
    }
    if (!IsOurTenant(values.Get("rebrand_id"))) {
        ReplyScriptError(response, 404, 404, "Unknown rebrand.");
        return;
    }
    // The record is made before the success reply is set, here and in the other recording
    // handlers, so "Recorded." is not prepared ahead of it.
    records_.Record(RecordKind::Usage, values.ToJson());
    ReplyScriptError(response, 200, kSuccess, "Recorded.");
}

void ContentApi::Action(const RequestValues& values, httplib::Response& response) {
    if (!values.HasAll({"marker_name", "unique_id", "rebrand_id", "email", "phone", "iscallin"})) {
        ReplyBadRequest(response, 400,
                        "marker_name, unique_id, rebrand_id, email, phone and iscallin are "
                        "required");
        return;
    }
    if (!IsOurTenant(values.Get("rebrand_id"))) {
        ReplyScriptError(response, 404, 404, "Unknown rebrand.");
        return;
    }
    const std::string iscallin = values.Get("iscallin");
    // Only the exact texts "0" and "1" pass. "0" is the opt-in that needs contact details, and one
    // of email or phone is enough; "1" may leave both empty.
    if (iscallin != "0" && iscallin != "1") {
        ReplyBadRequest(response, 400, "iscallin must be 0 or 1");
        return;
    }
    // An opt-in that leaves no way to reach the reader is not a lead.
    if (iscallin == "0" && values.Get("email").empty() && values.Get("phone").empty()) {
        ReplyScriptError(response, 200, 422, "Please enter your contact details.");
        return;
    }
    records_.Record(RecordKind::Action, values.ToJson());
    ReplyScriptError(response, 200, kSuccess,
                     iscallin == "0" ? "Thank you! We will be in touch soon." : "Recorded.");
}

void ContentApi::Markerless(const RequestValues& values, httplib::Response& response) {
    if (!values.HasAll({"rebrandID"})) {
        ReplyBadRequest(response, 400, "rebrandID is required");
        return;
    }
    if (!IsOurTenant(values.Get("rebrandID"))) {
        ReplyScriptError(response, 404, 404, "Unknown rebrand.");
        return;
    }
    // A missing catalogue is answered with an empty object, not an error, and no error code is
    // added to either form.
    const auto catalogue = content_.ReadJson("", "markerless.json");
    ReplyJson(response, catalogue ? *catalogue : nlohmann::json::object());
}

void ContentApi::DeviceToken(const RequestValues& values, httplib::Response& response) {
    // Presence alone is not enough for the device id and the token: both must also have text.
    // device_os is only required to be present.
    if (!values.HasAll({"device_uid", "device_token", "device_os"}) ||
        values.Get("device_uid").empty() || values.Get("device_token").empty()) {
        ReplyBadRequest(response, 400, "device_uid, device_token and device_os are required");
        return;
    }
    records_.Record(RecordKind::DeviceToken, values.ToJson());
    // Calling an empty std::function would throw, so the callback is optional. It is read here
    // without a lock, so OnDeviceToken has to be called before requests are served.
    if (on_device_token_) {
        on_device_token_(values.Get("device_token"));
    }
    ReplyScriptError(response, 200, kSuccess, "Token saved.");
}

void ContentApi::Notifications(const RequestValues& values, httplib::Response& response) {
    if (!values.HasAll({"udid"})) {
        ReplyBadRequest(response, 400, "udid is required");
        return;
    }
    const std::string udid = values.Get("udid");
    // The id becomes a file name. Without this check an unsafe id would find no file of its own
    // and quietly receive the default list.
    if (!ContentFolder::IsSafeName(udid)) {
        ReplyBadRequest(response, 400, "invalid udid");
        return;
    }
    // A device of its own gets its own list; every other device the default one.
    auto list = content_.ReadJson("notifications/devices", udid + ".json");
    // For udid "abc" the order is devices/abc.json, then default.json, then an empty object.
    if (!list) {
        list = content_.ReadJson("notifications", "default.json");
    }
    ReplyJson(response, list ? *list : nlohmann::json::object());
}

void ContentApi::CurrentVersion(const RequestValues& values, httplib::Response& response) {
    if (!values.HasAll({"rebrand_id"})) {
        ReplyBadRequest(response, 400, "rebrand_id is required");
        return;
    }
    if (!IsOurTenant(values.Get("rebrand_id"))) {
        ReplyScriptError(response, 404, 404, "Unknown rebrand.");
        return;
    }
    const auto version = content_.ReadJson("", "version.json");
    if (!version) {
        ReplyScriptError(response, 200, 404, "No version published.");
        return;
    }
    // Adds the success code to a copy, so version.json need not contain one.
    ReplyJson(response, WithSuccessCode(*version));
}

void ContentApi::SignUp(const RequestValues& values, httplib::Response& response) {
    if (!values.HasAll({"name", "device_udid", "email", "is_facebook", "device_os"})) {
        ReplyBadRequest(response, 400,
                        "name, device_udid, email, is_facebook and device_os are required");
        return;
    }
    // A malformed address is an answer to the user's input, so it has status 200 with code 400,
    // whereas missing keys are refused with status 400 itself.
    if (!LooksLikeEmail(values.Get("email"))) {
        ReplyScriptError(response, 200, 400, "Please enter a valid email address.");
        return;
    }
    records_.Record(RecordKind::SignUp, values.ToJson());
    ReplyScriptError(response, 200, kSuccess, "Thank you for signing up!");
}

void ContentApi::Registration(const RequestValues& values, httplib::Response& response) {
    if (!values.HasAll({"name", "device_udid", "email", "phone", "device_os"})) {
        ReplyBadRequest(response, 400,
                        "name, device_udid, email, phone and device_os are required");
        return;
    }
    // Stricter than SignUp: name and phone must have text as well, and one message covers all
    // three checks.
    if (values.Get("name").empty() || values.Get("phone").empty() ||
        !LooksLikeEmail(values.Get("email"))) {
        ReplyScriptError(response, 200, 400, "Please check your details.");
        return;
    }
    records_.Record(RecordKind::Registration, values.ToJson());
    ReplyScriptError(response, 200, kSuccess, "You have registered successfully.");
}

void ContentApi::ServeFile(const std::string& folder, const httplib::Request& request,
                           const char* content_type, httplib::Response& response) {
    const std::string name = request.matches[1];
    // With unsafe names turned away here, an empty result from Locate means there is no such
    // regular file inside the root, which is a 404.
    if (!ContentFolder::IsSafeName(name)) {
        ReplyBadRequest(response, 400, "invalid file name");
        return;
    }
    const auto file = content_.Locate(folder, name);
    if (!file) {
        ReplyBadRequest(response, 404, "no such file");
        return;
    }
    ReplyWithFile(request, response, *file, content_type);
}

}  // namespace server

#pragma once
// The content server's routes: the scripts under "AppAPIV6.17/" (also reached with a
// leading double slash, as the scanner's marker-info request has one), the marker videos,
// asset bundles, thumbnails and notification pictures, and the connectivity probe.
// Replies come from the content folder; usage reports, actions, device tokens, sign-ups and
// registrations are recorded. Requests for another tenant get 404; missing keys get 400.
// A marker's reply text is made once per version of its file and kept.
//
// Not for: the rebrand share or the account service (RebrandShare, AccountService).

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "server/content/content_folder.h"
#include "server/net/request_values.h"
#include "server/store/record_store.h"

namespace server {

class ContentApi {
  public:
    ContentApi(const ContentFolder& content, RecordStore& records, std::string rebrand_id);

    void Install(httplib::Server& http);
    // Called with each device token that "set-device-token.php" recorded.
    void OnDeviceToken(std::function<void(const std::string&)> registered) {
        on_device_token_ = std::move(registered);
    }

  private:
    void RunScript(const std::string& script, const httplib::Request& request,
                   httplib::Response& response);
    void MarkerInfo(const RequestValues& values, httplib::Response& response);
    void UsageReport(const RequestValues& values, httplib::Response& response);
    void Action(const RequestValues& values, httplib::Response& response);
    void Markerless(const RequestValues& values, httplib::Response& response);
    void DeviceToken(const RequestValues& values, httplib::Response& response);
    void Notifications(const RequestValues& values, httplib::Response& response);
    void CurrentVersion(const RequestValues& values, httplib::Response& response);
    void SignUp(const RequestValues& values, httplib::Response& response);
    void Registration(const RequestValues& values, httplib::Response& response);

    void ServeFile(const std::string& folder, const httplib::Request& request,
                   const char* content_type, httplib::Response& response);
    bool IsOurTenant(const std::string& rebrand_id) const { return rebrand_id == rebrand_id_; }

    // The reply text of `marker` (the document of one version of its file).
    std::shared_ptr<const std::string> MarkerReply(
        const std::string& name, const std::shared_ptr<const nlohmann::json>& marker);

    struct Reply {
        std::shared_ptr<const nlohmann::json> source;
        std::shared_ptr<const std::string> body;
    };

    const ContentFolder& content_;
    RecordStore& records_;
    std::string rebrand_id_;
    std::function<void(const std::string&)> on_device_token_;
    std::shared_mutex replies_mutex_;
    std::unordered_map<std::string, Reply> marker_replies_;
};

}  // namespace server

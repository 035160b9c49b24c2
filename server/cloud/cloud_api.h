#pragma once
// Cloud recognition on the content server:
//
//   POST <content root>cloud/v1/recognize?rebrand_id=<tenant>&ud_id=<device>
//        Content-Type: image/jpeg, body: a greyscale camera frame, at most kMaxQueryBytes and
//        kMaxQuerySide pixels on its long side
//   -> 200 {"target": name, "metadata": text, "width": printed width,
//           "picture": URL of the page's reference picture}  or  200 {"target": null}
//   GET  <content root>cloud/v1/pictures/<file>: a page's reference picture
//
// Another tenant's id gets 404, missing values 400, a body that is not a JPEG of the allowed
// size 400 (413 when too large), and a device asking faster than its token bucket refills
// (kBurst queries, then kPerSecond a second) 429 with "Retry-After".
//
// Not for: the page collection itself (server/cloud/cloud_collection.h).

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "server/cloud/cloud_collection.h"
#include "server/content/content_folder.h"

namespace server {

class CloudApi {
  public:
    static constexpr size_t kMaxQueryBytes = 64 * 1024;  // the server's body limit
    static constexpr int kMaxQuerySide = 640;
    static constexpr double kBurst = 4;
    static constexpr double kPerSecond = 2;

    using Clock = std::chrono::steady_clock;

    CloudApi(const CloudCollection& collection, const ContentFolder& content,
             std::string rebrand_id, std::string content_url);

    void Install(httplib::Server& http);

  private:
    void Recognize(const httplib::Request& request, httplib::Response& response);
    // Takes one token from the device's bucket; false when it is empty.
    bool TakeToken(const std::string& device);

    const CloudCollection& collection_;
    const ContentFolder& content_;
    std::string rebrand_id_;
    std::string content_url_;

    struct Bucket {
        double tokens = kBurst;
        Clock::time_point filled;
    };
    std::mutex buckets_mutex_;
    std::map<std::string, Bucket> buckets_;
};

}  // namespace server

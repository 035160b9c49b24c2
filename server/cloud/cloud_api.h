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
// size 400 (413 when too large), a picture too small to recognise anything in (below
// kMinQuerySide on its short side) 400, and a device asking faster than its token bucket
// refills (device_burst queries, then device_per_second a second) 429 with "Retry-After".
// The device id is the client's own choice, so every client address has a bucket too, sized
// for a classroom of readers behind one school address; a query takes a token from both. Behind
// a front proxy named in trusted_proxies, the address is the last one its X-Forwarded-For
// names (what the proxy saw); anyone else's X-Forwarded-For is ignored.
//
// Not for: the page collection itself (server/cloud/cloud_collection.h).

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/cloud/cloud_collection.h"
#include "server/content/content_folder.h"

namespace server {

// What one query may be, and how fast devices and addresses may ask.
struct CloudLimits {
    std::size_t max_query_bytes = 60 * 1024;  // below the server's own body cap
    double device_burst = 4;
    double device_per_second = 2;
    double address_burst = 400;       // a classroom's first look at a page at once
    double address_per_second = 100;  // fifty readers asking at a device's full pace
    // Proxies whose X-Forwarded-For last entry (the address they saw) is the reader's.
    std::vector<std::string> trusted_proxies{};
};

class CloudApi {
  public:
    static constexpr int kMaxQuerySide = 640;
    static constexpr int kMinQuerySide = CloudCollection::kMinFrameSide;

    using Clock = std::chrono::steady_clock;

    CloudApi(const CloudCollection& collection, const ContentFolder& content,
             std::string rebrand_id, std::string content_url, CloudLimits limits = {});

    void Install(httplib::Server& http);
    // Answers from `collection` from now on (a page published or removed while the server
    // runs); a query under way finishes on the collection it started with.
    void Replace(std::shared_ptr<const CloudCollection> collection);

  private:
    void Recognize(const httplib::Request& request, httplib::Response& response);
    // The reader's address: the connection's, or the one a trusted proxy forwarded for.
    std::string ReaderAddress(const httplib::Request& request) const;
    // Takes one token from the device's bucket and one from the address's; false, taking
    // none, when either is empty.
    bool TakeToken(const std::string& device, const std::string& address);

    std::shared_ptr<const CloudCollection> Current() const;

    mutable std::mutex collection_mutex_;
    std::shared_ptr<const CloudCollection> collection_;  // the first one is not owned
    const ContentFolder& content_;
    std::string rebrand_id_;
    std::string content_url_;

    struct Bucket {
        double tokens = 0;
        Clock::time_point filled;
    };
    // Token buckets by key, refilled when read; quiet ones are forgotten when there are many.
    struct Buckets {
        double burst = 0;
        double per_second = 0;
        std::map<std::string, Bucket> by_key;
        Bucket& Refilled(const std::string& key, Clock::time_point now);
    };
    const CloudLimits limits_;
    std::mutex buckets_mutex_;
    Buckets devices_;
    Buckets addresses_;
};

}  // namespace server

/*
 * Answers recognition queries and serves the reference pictures their replies link to. A query
 * passes the tenant check, the token buckets, the size limit and the decoder before the costly
 * search, so the cheaper refusals come first. The collection and the buckets have a mutex each,
 * and neither is held during decoding or searching. Handlers can therefore run in parallel while
 * the collection is swapped.
 */
#include "server/cloud/cloud_api.h"

#include <algorithm>

#include "server/cloud/grey_picture.h"
#include "server/net/file_reply.h"
#include "server/net/request_values.h"

namespace server {

namespace {

// Buckets quiet this long are full again and can be forgotten.
constexpr auto kForgetAfter = std::chrono::seconds(10);
// Above this count a map drops its quiet buckets on the next access; buckets used in the last ten
// seconds stay, so this is not a hard cap.
constexpr std::size_t kMaxTrackedBuckets = 10000;

}  // namespace

// The empty deleter lets a borrowed collection sit in the shared pointer: the caller must keep it
// alive until it is replaced and the queries using it have finished. The content folder is held by
// reference and must outlive this object.
CloudApi::CloudApi(const CloudCollection& collection, const ContentFolder& content,
                   std::string rebrand_id, std::string content_url, CloudLimits limits)
    : collection_(&collection, [](const CloudCollection*) {}),
      content_(content),
      rebrand_id_(std::move(rebrand_id)),
      content_url_(std::move(content_url)),
      limits_(limits),
      devices_{limits.device_burst, limits.device_per_second, {}},
      addresses_{limits.address_burst, limits.address_per_second, {}} {}

void CloudApi::Replace(std::shared_ptr<const CloudCollection> collection) {
    const std::lock_guard lock(collection_mutex_);
    collection_ = std::move(collection);
}

std::shared_ptr<const CloudCollection> CloudApi::Current() const {
    const std::lock_guard lock(collection_mutex_);
    return collection_;
}

// The handlers capture this, so the object must outlive the server's use of them.
void CloudApi::Install(httplib::Server& http) {
    http.Post("/cloud/v1/recognize",
              [this](const httplib::Request& request, httplib::Response& response) {
                  Recognize(request, response);
              });
    http.Get(R"(/cloud/v1/pictures/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 const std::string name = request.matches[1];
                 const auto file = content_.Locate("cloud", name);
                 const bool json = name.ends_with(".json");
                 // Page descriptions are .json files kept beside the pictures, so they get the
                 // same 404 as a missing file.
                 if (!file || json) {
                     ReplyBadRequest(response, 404, "no such picture");
                     return;
                 }
                 ReplyWithFile(request, response, *file,
                               name.ends_with(".png") ? "image/png" : "image/jpeg");
             });
}

CloudApi::Bucket& CloudApi::Buckets::Refilled(const std::string& key, Clock::time_point now) {
    if (by_key.size() > kMaxTrackedBuckets) {
        // Forgetting loses nothing while burst / per_second is at most ten seconds; the defaults
        // refill in 2 s and 4 s.
        std::erase_if(by_key,
                      [&](const auto& entry) { return now - entry.second.filled > kForgetAfter; });
    }
    auto [it, fresh] = by_key.try_emplace(key, Bucket{burst, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        const double elapsed = std::chrono::duration<double>(now - bucket.filled).count();
        bucket.tokens = std::min(burst, bucket.tokens + elapsed * per_second);
        bucket.filled = now;
    }
    return bucket;
}

std::string CloudApi::ReaderAddress(const httplib::Request& request) const {
    const auto& proxies = limits_.trusted_proxies;
    if (std::find(proxies.begin(), proxies.end(), request.remote_addr) == proxies.end() ||
        !request.has_header("X-Forwarded-For"))
        return request.remote_addr;
    const std::string forwarded = request.get_header_value("X-Forwarded-For");
    const auto comma = forwarded.rfind(',');
    // Takes what follows the last comma, so "one, two" gives "two" once the space is erased.
    std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
    std::erase(last, ' ');
    return last.empty() ? request.remote_addr : last;
}

bool CloudApi::TakeToken(const std::string& device, const std::string& address) {
    const auto now = Clock::now();
    std::lock_guard lock(buckets_mutex_);
    Bucket& by_device = devices_.Refilled(device, now);
    Bucket& by_address = addresses_.Refilled(address, now);
    // Both buckets are tested before either is charged, so a refusal costs nothing. Refills leave
    // fractions, hence the test against 1 and not 0.
    if (by_device.tokens < 1 || by_address.tokens < 1)
        return false;
    by_device.tokens -= 1;
    by_address.tokens -= 1;
    return true;
}

void CloudApi::Recognize(const httplib::Request& request, httplib::Response& response) {
    const auto values = RequestValues::From(request);
    if (!values || !values->HasAll({"rebrand_id", "ud_id"})) {
        ReplyBadRequest(response, 400, "rebrand_id and ud_id are required");
        return;
    }
    if (values->Get("rebrand_id") != rebrand_id_) {
        ReplyBadRequest(response, 404, "unknown tenant");
        return;
    }
    // Charged before the frame is examined, so oversized or undecodable frames use up tokens too,
    // while a wrong tenant id does not.
    if (!TakeToken(values->Get("ud_id"), ReaderAddress(request))) {
        response.set_header("Retry-After", "1");
        ReplyBadRequest(response, 429, "too many recognition requests");
        return;
    }
    if (request.body.size() > limits_.max_query_bytes) {
        ReplyBadRequest(response, 413, "the frame is too large");
        return;
    }
    const std::string refusal = "the frame must be a JPEG of at least " +
                                std::to_string(kMinQuerySide) + " and at most " +
                                std::to_string(kMaxQuerySide) + " pixels a side";
    const cv::Mat grey = DecodeGreyJpeg(request.body, kMaxQuerySide);
    if (grey.empty() || std::min(grey.cols, grey.rows) < kMinQuerySide) {
        ReplyBadRequest(response, 400, refusal);
        return;
    }
    // This copy of the shared pointer must live until the reply is built, because match->page
    // points into the collection and Replace may drop the other owner meanwhile.
    const auto collection = Current();
    const auto match = collection->Recognise(grey);
    if (!match) {
        ReplyJson(response, {{"target", nullptr}});
        return;
    }
    // The URL is joined without a separator, so content_url_ has to end in a slash.
    ReplyJson(response, {{"target", match->page->target},
                         {"metadata", match->page->metadata},
                         {"width", match->page->width},
                         {"picture", content_url_ + "cloud/v1/pictures/" + match->page->picture}});
}

}  // namespace server

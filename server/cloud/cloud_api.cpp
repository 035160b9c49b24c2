#include "server/cloud/cloud_api.h"

#include <algorithm>

#include "server/cloud/grey_picture.h"
#include "server/net/file_reply.h"
#include "server/net/request_values.h"

namespace server {

namespace {

// Buckets of devices quiet this long are full again and can be forgotten.
constexpr auto kForgetAfter = std::chrono::seconds(10);
constexpr std::size_t kMaxTrackedDevices = 10000;

}  // namespace

CloudApi::CloudApi(const CloudCollection& collection, const ContentFolder& content,
                   std::string rebrand_id, std::string content_url)
    : collection_(collection),
      content_(content),
      rebrand_id_(std::move(rebrand_id)),
      content_url_(std::move(content_url)) {}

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
                 if (!file || json) {
                     ReplyBadRequest(response, 404, "no such picture");
                     return;
                 }
                 ReplyWithFile(request, response, *file,
                               name.ends_with(".png") ? "image/png" : "image/jpeg");
             });
}

bool CloudApi::TakeToken(const std::string& device) {
    const auto now = Clock::now();
    std::lock_guard lock(buckets_mutex_);
    if (buckets_.size() > kMaxTrackedDevices) {
        std::erase_if(buckets_,
                      [&](const auto& entry) { return now - entry.second.filled > kForgetAfter; });
    }
    auto [it, fresh] = buckets_.try_emplace(device, Bucket{kBurst, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        const double elapsed = std::chrono::duration<double>(now - bucket.filled).count();
        bucket.tokens = std::min(kBurst, bucket.tokens + elapsed * kPerSecond);
        bucket.filled = now;
    }
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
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
    if (!TakeToken(values->Get("ud_id"))) {
        response.set_header("Retry-After", "1");
        ReplyBadRequest(response, 429, "too many recognition requests");
        return;
    }
    if (request.body.size() > kMaxQueryBytes) {
        ReplyBadRequest(response, 413, "the frame is too large");
        return;
    }
    const std::string refusal = "the frame must be a JPEG of at most " +
                                std::to_string(kMaxQuerySide) + " pixels on its long side";
    const cv::Mat grey = DecodeGreyJpeg(request.body, kMaxQuerySide);
    if (grey.empty()) {
        ReplyBadRequest(response, 400, refusal);
        return;
    }
    const auto match = collection_.Recognise(grey);
    if (!match) {
        ReplyJson(response, {{"target", nullptr}});
        return;
    }
    ReplyJson(response, {{"target", match->page->target},
                         {"metadata", match->page->metadata},
                         {"width", match->page->width},
                         {"picture", content_url_ + "cloud/v1/pictures/" + match->page->picture}});
}

}  // namespace server

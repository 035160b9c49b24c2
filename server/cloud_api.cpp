#include "server/cloud_api.h"

#include <algorithm>
#include <opencv2/imgcodecs.hpp>

#include "server/file_reply.h"
#include "server/request_values.h"

namespace server {

namespace {

// The width and height a JPEG's frame header declares, read before anything is decoded so a
// small body cannot make the server allocate a huge picture; {0, 0} when it is not a JPEG.
cv::Size JpegSize(const std::string& body) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(body[at]); };
    if (body.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return {};
    std::size_t at = 2;
    while (at + 4 <= body.size()) {
        if (byte(at) != 0xFF)
            return {};
        const unsigned marker = byte(at + 1);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const std::size_t length = (std::size_t{byte(at + 2)} << 8) | byte(at + 3);
        const bool frame_header =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame_header) {
            if (at + 9 > body.size())
                return {};
            const int height = (byte(at + 5) << 8) | byte(at + 6);
            const int width = (byte(at + 7) << 8) | byte(at + 8);
            return {width, height};
        }
        if (length < 2)
            return {};
        at += 2 + length;
    }
    return {};
}

// Buckets of devices quiet this long are full again and can be forgotten.
constexpr auto kForgetAfter = std::chrono::seconds(10);
// Above this count TakeToken first drops idle buckets; it starts a clean-up and does not turn new
// devices away.
constexpr std::size_t kMaxTrackedDevices = 10000;

}  // namespace

// `content_url` must end with a slash, because Recognize appends the picture path to it directly.
CloudApi::CloudApi(const CloudCollection& collection, const ContentFolder& content,
                   std::string rebrand_id, std::string content_url)
    : collection_(collection),
      content_(content),
      rebrand_id_(std::move(rebrand_id)),
      content_url_(std::move(content_url)) {}

// The handlers capture `this`, so this object must outlive the server's use of them.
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
                 // A .json file in the folder gets the same answer as a missing picture, so the
                 // reply does not show that it exists.
                 if (!file || json) {
                     ReplyBadRequest(response, 404, "no such picture");
                     return;
                 }
                 ReplyWithFile(request, response, *file,
                               name.ends_with(".png") ? "image/png" : "image/jpeg");
             });
}

// Takes one token from the device's bucket, or returns false when less than a whole one is left. A
// new device starts with a full bucket.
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
        // Refill is worked out from the elapsed time on each call, so no timer is needed.
        // Fractions are kept: a bucket at 0.7 refuses now but needs just 0.3 more. The cap stops a
        // long pause from building up more than one burst.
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
    const cv::Size declared = JpegSize(request.body);
    if (declared.width <= 0 || declared.height <= 0 ||
        std::max(declared.width, declared.height) > kMaxQuerySide) {
        ReplyBadRequest(response, 400, refusal);
        return;
    }
    const std::vector<unsigned char> encoded(request.body.begin(), request.body.end());
    const cv::Mat grey = cv::imdecode(encoded, cv::IMREAD_GRAYSCALE);
    if (grey.empty() || std::max(grey.cols, grey.rows) > kMaxQuerySide) {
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

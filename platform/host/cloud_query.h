#pragma once
// Cloud recognition's link to the content server: one worker thread runs one job at a time,
// either a query (a camera frame as a greyscale JPEG, POST <content root>cloud/v1/recognize)
// or the fetch of a recognised page's reference picture (decoded and its features computed
// there too), and keeps the answer for the frame loop to collect, so a slow or failing server
// never holds up a frame. Requests
// go out under the app's transport policy (platform/host/transport_policy.h) and give up after
// kTimeoutSeconds; a failure is an answer with `error` set, and the next slot asks again.
//
// Not for: deciding when to ask (the tracker paces queries) or raising results.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <opencv2/core.hpp>

#include "vision/page_features.h"

namespace platform {

struct CloudService {
    std::string content_server;  // root, ends with "/"
    std::string ca_file;         // "" = the system's CA store
    std::string rebrand_id;
    std::string device_id;
};

struct CloudJob {
    enum class Kind { Query, Picture };
    Kind kind = Kind::Query;
    std::string payload;  // the JPEG frame, or the picture's URL
};

struct CloudAnswer {
    CloudJob::Kind kind = CloudJob::Kind::Query;
    std::string error{};  // why the job failed; "" when it succeeded
    std::optional<std::string> target{};
    std::string metadata{};
    double width = 0;
    std::string picture{};  // URL of the page's reference picture
    // Picture jobs: the picture (8-bit grey) and its features.
    cv::Mat grey{};
    vision::PageFeatures features{};
};

// A query's reply body: its target, metadata, width and picture when "target" is a string,
// no target when it is null, and `error` set when the body is not such an object.
CloudAnswer ReadCloudReply(std::string_view body);

// The frame as the service takes it: long side at most kQuerySide pixels, JPEG.
std::string EncodeCloudQuery(const cv::Mat& grey);
constexpr int kQuerySide = 480;
// The frame scaled down to the query's size (itself when it is no larger), before the JPEG.
cv::Mat CloudQueryPicture(const cv::Mat& grey);

class CloudQueryClient {
  public:
    static constexpr long kTimeoutSeconds = 5;

    explicit CloudQueryClient(CloudService service);
    ~CloudQueryClient();
    CloudQueryClient(const CloudQueryClient&) = delete;
    CloudQueryClient& operator=(const CloudQueryClient&) = delete;

    static constexpr std::size_t kMaxPictureBytes = 8 * 1024 * 1024;

    // False (the job dropped) while a job is in flight or its answer not yet taken.
    bool Submit(CloudJob job);
    std::optional<CloudAnswer> TakeAnswer();
    bool Busy() const;
    // Blocks until no query is in flight (scripted runs).
    void WaitIdle();

  private:
    void Run();
    CloudAnswer Ask(const std::string& jpeg) const;
    CloudAnswer Fetch(const std::string& url) const;

    CloudService service_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<CloudJob> pending_;
    std::optional<CloudAnswer> answer_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace platform

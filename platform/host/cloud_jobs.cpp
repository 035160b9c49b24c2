// The cloud client's job thread, the query picture's size and the reading of the service's
// reply: the same for every transport that carries the jobs (libcurl on the desktop,
// cloud_query.cpp; the browser's fetch in the web build, platform/web/web_cloud_query.cpp).
#include <algorithm>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <utility>

#include "platform/host/cloud_query.h"

namespace platform {

// A 1280x720 frame has its long side at 1280, so the scale is 480 / 1280 = 0.375 and the result
// 480x270. A frame that is no larger comes back sharing its pixels with the caller's, as a cv::Mat
// copy does, so writing into the result would write into the frame.
cv::Mat CloudQueryPicture(const cv::Mat& grey) {
    cv::Mat small = grey;
    const int side = std::max(grey.cols, grey.rows);
    if (side > kQuerySide) {
        const double scale = static_cast<double>(kQuerySide) / side;
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    return small;
}

// The worker starts inside the initializer list. That works because thread_ is the last member
// declared, so the mutex, conditions and flags Run() uses already exist.
CloudQueryClient::CloudQueryClient(CloudService service)
    : service_(std::move(service)), thread_([this] { Run(); }) {}

CloudQueryClient::~CloudQueryClient() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool CloudQueryClient::Submit(CloudJob job) {
    {
        std::lock_guard lock(mutex_);
        // An answer not yet taken also refuses the job, so Run() never overwrites one the frame
        // loop has not seen.
        if (running_ || pending_ || answer_)
            return false;
        pending_ = std::move(job);
        running_ = true;
    }
    wake_.notify_all();
    return true;
}

std::optional<CloudAnswer> CloudQueryClient::TakeAnswer() {
    std::lock_guard lock(mutex_);
    return std::exchange(answer_, std::nullopt);
}

bool CloudQueryClient::Busy() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CloudQueryClient::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
}

void CloudQueryClient::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
        // Stopping wins over a waiting job, which is dropped. A job already running is finished
        // first, so the destructor's join can last as long as that transfer.
        if (stop_)
            return;
        const CloudJob job = std::move(*pending_);
        pending_.reset();
        // The job runs unlocked; otherwise Submit(), TakeAnswer() and Busy() would block the frame
        // loop for the whole transfer.
        lock.unlock();
        CloudAnswer answer =
            job.kind == CloudJob::Kind::Query ? Ask(job.payload) : Fetch(job.payload);
        answer.kind = job.kind;
        lock.lock();
        // Storing the answer and clearing running_ under one lock means that whoever sees Busy()
        // turn false can already take the answer.
        answer_ = std::move(answer);
        running_ = false;
        idle_.notify_all();
    }
}

CloudAnswer ReadCloudReply(std::string_view body) {
    CloudAnswer answer;
    try {
        const auto reply = nlohmann::json::parse(body);
        if (reply.at("target").is_string()) {
            answer.target = reply["target"].get<std::string>();
            answer.metadata = reply.value("metadata", std::string());
            answer.width = reply.value("width", 0.0);
            answer.picture = reply.value("picture", std::string());
        }
    } catch (const std::exception& error) {
        // A field of the wrong type throws after target may have been set, so the half-filled
        // answer is discarded before the error is noted.
        answer = CloudAnswer{};
        answer.error = std::string("unreadable answer: ") + error.what();
    }
    return answer;
}

}  // namespace platform

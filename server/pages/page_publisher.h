#pragma once
// Publishing an author's pages from the dashboard: a checked page picture goes into the device
// database the readers' apps download, or into the content server's cloud collection; a page
// is replaced by publishing it again under its name, and removed from wherever it is.
//
//   server::PagePublisher publisher({.content_dir = dir, .cloud_changed = reload});
//   const int job = publisher.Publish("chapter 1", upload.grey, 0.21, PageHome::DeviceDatabase);
//   ... publisher.FindJob(job)->state == PublishJob::State::Done
//
// Jobs run one at a time on a thread of the publisher's own, never on the request's: a device
// database rebuild computes the new page's features and writes the whole pair
// (server/pages/device_database_install.h); a cloud page writes its picture and then its
// description into "cloud" and calls `cloud_changed`, which has the running server index it.
// A page lives in one home: publishing it to one takes it out of the other. A page without a
// marker record gets one that is switched off ("active": 0) until its content is set, so a
// reader who finds it sees nothing rather than an error.
//
// Every file name is the page's name (server/pages/page_upload.h: IsPageName) and a fixed
// ending inside the content folder's "share", "cloud" and "markers" folders.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "server/pages/page_preview.h"

namespace server {

enum class PageHome { DeviceDatabase, Cloud };

struct PublishJob {
    enum class State { Queued, Running, Done, Failed };
    int id = 0;
    std::string page;
    std::string action;  // "publish", "remove" or "preview"
    State state = State::Queued;
    double progress = 0;  // 0..1
    std::string step;     // what it is doing, in words
    std::string error{};  // why it failed
};

const char* StateName(PublishJob::State state);

struct PublishedPages {
    std::vector<std::string> device;
    std::vector<std::string> cloud;
    std::string error;  // the device database does not read
};

class PagePublisher {
  public:
    struct Options {
        std::filesystem::path content_dir;
        // Called on the publisher's thread once the cloud folder changed.
        std::function<void()> cloud_changed{};
        // How previews of published pages are drawn, and the folder they are kept in.
        PreviewPrograms preview{};
        std::filesystem::path previews_dir{};
    };
    static constexpr std::size_t kJobsKept = 200;  // the oldest finished ones are forgotten

    explicit PagePublisher(Options options);
    ~PagePublisher();  // finishes the job under way, drops the queued ones
    PagePublisher(const PagePublisher&) = delete;
    PagePublisher& operator=(const PagePublisher&) = delete;

    // Queue a job and return its id at once. The name must pass IsPageName, the picture be
    // 8-bit grey and the width positive (checked by the caller's reader; refused here too).
    int Publish(const std::string& name, cv::Mat grey, double width, PageHome home);
    int Remove(const std::string& name);
    // Draws the published page's preview into PreviewFile(name), after the jobs before it.
    int Preview(const std::string& name);
    std::filesystem::path PreviewFile(const std::string& name) const;
    // Why previews cannot be drawn here, "" when they can.
    std::string PreviewUnavailable() const;

    std::optional<PublishJob> FindJob(int id) const;
    // Waits until the job has finished (for tests and tools); false after `timeout`.
    bool WaitFor(int id, std::chrono::milliseconds timeout) const;

    PublishedPages Published() const;

  private:
    using Work = std::function<std::string(PublishJob&)>;
    int Queue(const std::string& page, const char* action, Work work);
    void Run();
    void Update(int id, double progress, const std::string& step);
    std::string PublishToDevice(const std::string& name, const cv::Mat& grey, double width,
                                int job);
    std::string PublishToCloud(const std::string& name, const cv::Mat& grey, double width, int job);
    std::string RemoveFromDevice(const std::string& name, int job);
    std::string RemoveFromCloud(const std::string& name, int job);
    std::string EnsureMarkerRecord(const std::string& name) const;
    bool InDevice(const std::string& name) const;

    Options options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<int, PublishJob> jobs_;
    std::deque<std::pair<int, Work>> queue_;
    int next_id_ = 1;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace server

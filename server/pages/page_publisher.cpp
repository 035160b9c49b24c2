/*
 * Turns requests into jobs that a single worker thread carries out on the content folder. Publish,
 * Remove and Preview wrap their work in a closure for Queue; Run takes the closures in order,
 * calls each without holding the lock and records its result, where an empty string means success
 * and other text is the error shown to the author. mutex_ guards jobs_, queue_, next_id_ and
 * stopping_, while options_ is read without it and so must not change after construction.
 * Published reads the folders on its caller's thread, so it can catch a page in the middle of a
 * move, listed in both homes.
 */
#include "server/pages/page_publisher.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "server/pages/device_database_install.h"
#include "server/pages/page_content.h"
#include "server/pages/page_upload.h"
#include "server/pages/png_writer.h"

namespace server {

namespace fs = std::filesystem;

namespace {

// A record the app reads as a video page that is switched off.
nlohmann::json SwitchedOffRecord(const std::string& name) {
    // The JSON library turns a braced list of pairs that each start with a string into an object,
    // so a new entry must keep the {"key", value} shape or its whole level becomes an array.
    return {{"active", 0},
            {"error_code", 200},
            {"assets_url", ""},
            {"assets_name", name},
            {"marker_type", "video"},
            {"premium", 0},
            {"isCylinder", false},
            {"videoData",
             {{"shouldVideoHideOnMarkerLost", true},
              {"video_path", PageVideoUrl(name)},
              {"video_width", 1920},
              {"video_height", 1080},
              {"video_mapping_set", false},
              {"green_screen", false},
              {"curve_val", 0},
              {"hex_color", "#00FF00"},
              {"chroma_range", 0.2},
              {"chroma_hue_range", 0.1},
              {"rotation", false},
              {"is_loop", 1},
              {"xoffset", 0},
              {"yoffset", 0},
              {"zoffset", 0},
              {"scale", 1},
              {"pitch", 0},
              {"roll", 0},
              {"yaw", 0}}},
            {"socialData", ""},
            {"activity_type", 0},
            {"on_exit", false},
            {"duration", 0},
            {"message", ""},
            {"button_text", ""},
            {"Opt_in", {{"action_type", 0}, {"userPhone", ""}, {"userEmail", ""}}},
            {"call_in_action",
             {{"action_type", 0},
              {"mobile_no", ""},
              {"email_id", ""},
              {"url", ""},
              {"extBrowser", "0"}}},
            {"SideLength", 0},
            {"BottomDiameter", 0},
            {"TopDiameter", 0}};
}

// Gives nullopt both for a file that does not open and for one that is not JSON. Valid JSON of
// another kind, such as a list, still comes back, so callers test is_object() before they look up
// a key.
std::optional<nlohmann::json> ReadJsonFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The false turns exceptions off: a malformed file yields a discarded value instead of
    // throwing.
    auto document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded()) {
        return std::nullopt;
    }
    return document;
}

}  // namespace

const char* StateName(PublishJob::State state) {
    switch (state) {
        case PublishJob::State::Queued:
            return "queued";
        case PublishJob::State::Running:
            return "running";
        case PublishJob::State::Done:
            return "done";
        case PublishJob::State::Failed:
            return "failed";
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new state is left out.
    return "failed";
}

// The thread starts inside the initializer list and uses the other members at once. worker_ is
// therefore declared last in the class, so that the mutex, the queue and the flag exist before Run
// touches them.
PagePublisher::PagePublisher(Options options)
    : options_(std::move(options)), worker_([this] { Run(); }) {}

PagePublisher::~PagePublisher() {
    {
        // Set under the lock, so that Run cannot test the flag, miss the change and then sleep
        // through the notification.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

// The checks run on the worker, so bad input still gets an id and shows up as a failed job. The
// closure's copy of `grey` shares its pixels with the caller's matrix, which must not be written
// to afterwards.
int PagePublisher::Publish(const std::string& name, cv::Mat grey, double width, PageHome home) {
    return Queue(name, "publish", [this, name, grey, width, home](PublishJob& job) -> std::string {
        // !(width > 0) also refuses NaN, which width <= 0 would let through. CV_8U means one
        // channel, so a colour picture is refused too.
        if (!IsPageName(name) || grey.empty() || grey.type() != CV_8U || !(width > 0)) {
            return "a page needs a name, a grey picture and a printed width above 0";
        }
        return home == PageHome::DeviceDatabase ? PublishToDevice(name, grey, width, job.id)
                                                : PublishToCloud(name, grey, width, job.id);
    });
}

int PagePublisher::Preview(const std::string& name) {
    return Queue(name, "preview", [this, name](PublishJob& job) -> std::string {
        // Read when the job runs rather than when it is queued, so a preview asked for right after
        // a publish shows the new picture.
        const cv::Mat grey = PublishedPicture(options_.content_dir, name);
        if (grey.empty()) {
            return "no page called \"" + name + "\" is published";
        }
        Update(job.id, 0.2, "drawing the reader's screen");
        return RenderPagePreview(options_.preview, name, grey, PreviewFile(name));
    });
}

// An empty path stands for a name that IsPageName refuses; no path is built from such a name.
fs::path PagePublisher::PreviewFile(const std::string& name) const {
    return IsPageName(name) ? options_.previews_dir / (name + ".png") : fs::path();
}

std::string PagePublisher::PreviewUnavailable() const {
    return server::PreviewUnavailable(options_.preview);
}

int PagePublisher::Remove(const std::string& name) {
    return Queue(name, "remove", [this, name](PublishJob& job) -> std::string {
        if (!IsPageName(name)) {
            return "no page is called that";
        }
        // Both homes are looked up, since a publish that failed between adding the page to one and
        // taking it out of the other leaves it in both.
        const bool in_device = InDevice(name);
        const bool in_cloud = fs::exists(options_.content_dir / "cloud" / (name + ".json"));
        if (!in_device && !in_cloud) {
            return "no page called \"" + name + "\" is published";
        }
        if (in_device) {
            // An error here ends the job with the cloud copy untouched; removing the page again
            // picks up from there.
            if (std::string error = RemoveFromDevice(name, job.id); !error.empty()) {
                return error;
            }
        }
        return in_cloud ? RemoveFromCloud(name, job.id) : "";
    });
}

int PagePublisher::Queue(const std::string& page, const char* action, Work work) {
    const std::lock_guard lock(mutex_);
    const int id = next_id_++;
    // The job is entered before the lock is released, so the id can be looked up as soon as the
    // caller has it.
    jobs_[id] = PublishJob{.id = id, .page = page, .action = action, .step = "waiting"};
    queue_.emplace_back(id, std::move(work));
    // Forget the oldest finished jobs.
    for (auto it = jobs_.begin(); jobs_.size() > kJobsKept && it != jobs_.end();) {
        // Ids only grow, so the map runs from oldest to newest. Waiting and running jobs are
        // passed over, even if that leaves more than kJobsKept: with 201 jobs, 1 running and 2
        // done, job 2 is erased and 1 stays.
        const bool finished = it->second.state == PublishJob::State::Done ||
                              it->second.state == PublishJob::State::Failed;
        it = finished ? jobs_.erase(it) : std::next(it);
    }
    changed_.notify_all();
    return id;
}

void PagePublisher::Run() {
    for (;;) {
        std::pair<int, Work> next;
        PublishJob job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Tested before the queue, so that stopping drops the waiting jobs instead of working
            // through them.
            if (stopping_) {
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
            // The entry is sure to exist, because Queue erases finished jobs only.
            PublishJob& queued = jobs_[next.first];
            queued.state = PublishJob::State::Running;
            // The work gets a copy, so it can run without the lock while FindJob and Queue go on.
            // Writing to the copy changes nothing that others see; progress goes through Update.
            job = queued;
        }
        std::string error;
        try {
            // An exception that left this thread would end the whole server, so it becomes the
            // job's error text instead.
            error = next.second(job);
        } catch (const std::exception& e) {
            error = e.what();
        }
        {
            const std::lock_guard lock(mutex_);
            PublishJob& done = jobs_[next.first];
            done.state = error.empty() ? PublishJob::State::Done : PublishJob::State::Failed;
            done.error = error;
            // Done under the same lock that marks the job finished, so whoever sees "done" no
            // longer finds the old preview. PreviewFile takes no lock itself, which keeps this
            // from deadlocking.
            if (error.empty() && done.action != "preview") {
                // A preview shows the page as it was: drawn again on request.
                std::error_code ignored;
                fs::remove(PreviewFile(done.page), ignored);
            }
            // A failed job keeps its last progress and step, which show how far it got.
            if (error.empty()) {
                done.progress = 1;
                done.step = done.action == "remove"    ? "removed"
                            : done.action == "preview" ? "preview drawn"
                                                       : "published";
            }
        }
        changed_.notify_all();
    }
}

// Called from inside the work, so the mutex must not be held by then. Waiters are not woken, as
// they look only for the end of a job.
void PagePublisher::Update(int id, double progress, const std::string& step) {
    const std::lock_guard lock(mutex_);
    if (const auto it = jobs_.find(id); it != jobs_.end()) {
        it->second.progress = progress;
        it->second.step = step;
    }
}

// Returns a copy, which stays valid after the job is forgotten but does not follow its progress.
std::optional<PublishJob> PagePublisher::FindJob(int id) const {
    const std::lock_guard lock(mutex_);
    const auto it = jobs_.find(id);
    return it == jobs_.end() ? std::nullopt : std::optional(it->second);
}

// An unknown or forgotten id counts as finished and returns true at once, so true does not say
// that the job succeeded; FindJob tells that.
bool PagePublisher::WaitFor(int id, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        const auto it = jobs_.find(id);
        return it == jobs_.end() || it->second.state == PublishJob::State::Done ||
               it->second.state == PublishJob::State::Failed;
    });
}

PublishedPages PagePublisher::Published() const {
    PublishedPages pages;
    pages.device = DeviceTargetNames(options_.content_dir / "share", &pages.error);
    std::error_code missing;
    // With the error code given, a missing cloud folder yields an empty list instead of an
    // exception. Only descriptions count as pages, and they are sorted because a directory has no
    // fixed order.
    for (const auto& entry : fs::directory_iterator(options_.content_dir / "cloud", missing)) {
        if (entry.path().extension() == ".json") {
            pages.cloud.push_back(entry.path().stem().string());
        }
    }
    std::ranges::sort(pages.cloud);
    return pages;
}

bool PagePublisher::InDevice(const std::string& name) const {
    const auto names = DeviceTargetNames(options_.content_dir / "share");
    return std::ranges::find(names, name) != names.end();
}

std::string PagePublisher::PublishToDevice(const std::string& name, const cv::Mat& grey,
                                           double width, int job) {
    // The new home comes first: if the rebuild fails, the page is still in the cloud as before.
    // The rebuild's share is mapped onto 0.1 to 0.9 of the job, so half way through it shows 0.1 +
    // 0.5 * 0.8 = 0.5.
    const std::string error = RebuildDeviceDatabase(
        options_.content_dir / "share",
        [&](std::vector<devdb::DeviceTarget>& targets) {
            PutPageTarget(targets, PageTarget(name, grey, static_cast<float>(width)));
        },
        [&](double share, const std::string& step) { Update(job, 0.1 + share * 0.8, step); });
    if (!error.empty()) {
        return error;
    }
    if (fs::exists(options_.content_dir / "cloud" / (name + ".json"))) {
        if (std::string moved = RemoveFromCloud(name, job); !moved.empty()) {
            return moved;
        }
    }
    return EnsureMarkerRecord(name);
}

std::string PagePublisher::PublishToCloud(const std::string& name, const cv::Mat& grey,
                                          double width, int job) {
    const fs::path cloud = options_.content_dir / "cloud";
    std::error_code error;
    fs::create_directories(cloud, error);
    if (error) {
        return "cannot make " + cloud.string() + ": " + error.message();
    }
    Update(job, 0.2, "writing the page's picture");
    const std::string png = PngBytes(grey);
    if (png.empty()) {
        return "cannot encode the page's picture";
    }
    const fs::path description = cloud / (name + ".json");
    // Read before the description is overwritten below, as it is the only place that names the
    // earlier picture.
    const auto earlier = ReadJsonFile(description);
    const std::string picture = name + ".png";
    // The picture goes before the description that names it, so a new description never points at
    // a picture not yet written.
    if (std::string written = ReplaceFileAtomically(cloud / picture, png); !written.empty()) {
        return written;
    }
    const nlohmann::json page = {
        {"picture", picture}, {"metadata", "video|" + PageVideoUrl(name)}, {"width", width}};
    if (std::string written = ReplaceFileAtomically(description, page.dump(2) + "\n");
        !written.empty()) {
        return written;
    }
    // A replaced page whose picture had another name (a JPEG) leaves no file behind.
    if (earlier && earlier->is_object() && earlier->value("picture", "") != picture) {
        const std::string old = earlier->value("picture", "");
        // Only a bare file name is followed: "chapter 1.jpg" is removed, while "../share/x.jpg"
        // differs from its own filename "x.jpg" and is left alone.
        if (IsPageName(fs::path(old).stem().string()) && fs::path(old).filename() == old) {
            fs::remove(cloud / old, error);
        }
    }
    Update(job, 0.6, "adding the page to the cloud collection");
    // The callback is optional, and calling an empty std::function would throw. It runs without
    // the mutex, so it may use FindJob, but waiting here for this same job would hold up the
    // worker.
    if (options_.cloud_changed) {
        options_.cloud_changed();
    }
    if (InDevice(name)) {
        if (std::string moved = RemoveFromDevice(name, job); !moved.empty()) {
            return moved;
        }
    }
    return EnsureMarkerRecord(name);
}

std::string PagePublisher::RemoveFromDevice(const std::string& name, int job) {
    return RebuildDeviceDatabase(
        options_.content_dir / "share",
        [&](std::vector<devdb::DeviceTarget>& targets) { TakePageTarget(targets, name); },
        [&](double share, const std::string& step) { Update(job, 0.1 + share * 0.8, step); });
}

std::string PagePublisher::RemoveFromCloud(const std::string& name, int job) {
    Update(job, 0.5, "taking the page out of the cloud collection");
    const fs::path cloud = options_.content_dir / "cloud";
    // Read first, since the picture's name is lost once the description is gone.
    const auto description = ReadJsonFile(cloud / (name + ".json"));
    std::error_code error;
    // The description first: a page without one is no longer in the collection.
    fs::remove(cloud / (name + ".json"), error);
    if (error) {
        return "cannot remove " + (cloud / (name + ".json")).string() + ": " + error.message();
    }
    if (description && description->is_object()) {
        const std::string picture = description->value("picture", "");
        // The test for a leading dot is needed besides the filename one, because "." and ".." are
        // equal to their own filenames.
        if (!picture.empty() && fs::path(picture).filename() == picture && picture[0] != '.') {
            fs::remove(cloud / picture, error);
        }
    }
    if (options_.cloud_changed) {
        options_.cloud_changed();
    }
    return "";
}

std::string PagePublisher::EnsureMarkerRecord(const std::string& name) const {
    const fs::path markers = options_.content_dir / "markers";
    const fs::path record = markers / (name + ".json");
    std::error_code error;
    // An existing record is kept as it is, so publishing a page again does not switch off content
    // already set for it.
    if (fs::exists(record, error)) {
        return "";
    }
    fs::create_directories(markers, error);
    return ReplaceFileAtomically(record, SwitchedOffRecord(name).dump(2) + "\n");
}

}  // namespace server

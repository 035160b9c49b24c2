#include "platform/host/vision_ar_tracker.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <set>

#include "engine/log.h"

namespace platform {
namespace {

constexpr int kTrackedInliers = 12;
constexpr double kInFrame = 0.5;          // visible fraction below which a page is leaving
constexpr double kLimitedSeconds = 0.5;   // a limited spell without recovery ends in NO_POSE
constexpr double kExtendedSeconds = 1.0;  // so does an extended one

const char* DetailOf(TargetStatus status) {
    return status == TargetStatus::Limited ? "INSUFFICIENT_FEATURES" : "NORMAL";
}

std::array<std::array<double, 2>, 4> ToPairs(const vision::Corners& corners) {
    std::array<std::array<double, 2>, 4> pairs{};
    for (std::size_t i = 0; i < 4; ++i)
        pairs[i] = {double{corners[i].x}, double{corners[i].y}};
    return pairs;
}

// Applies a homography to the four corners, including the perspective division. The output vector
// is sized to its input, so exactly four points are copied back.
vision::Corners Moved(const cv::Matx33d& motion, const vision::Corners& corners) {
    std::vector<cv::Point2f> from(corners.begin(), corners.end());
    std::vector<cv::Point2f> to;
    cv::perspectiveTransform(from, to, cv::Mat(motion));
    vision::Corners moved{};
    std::copy(to.begin(), to.end(), moved.begin());
    return moved;
}

// Four corner pairs fix a homography exactly. If all corners went 3 px to the right, the result is
// that shift, and applying it again carries the page another 3 px. An empty result becomes the
// identity, which holds the page in place.
cv::Matx33d MotionBetween(const vision::Corners& before, const vision::Corners& after) {
    const cv::Mat motion = cv::getPerspectiveTransform(before.data(), after.data());
    return motion.empty() ? cv::Matx33d::eye() : cv::Matx33d(motion);
}

}  // namespace

VisionArTracker::VisionArTracker(TrackerState& state, std::function<double()> clock)
    : state_(state), clock_(std::move(clock)) {
    // The app listens to this tracker; the state keeps what it knows and raises.
    forwarded_ =
        state_.RaiseAs(started_, cloud_initialized_, cloud_scanning_changed_, cloud_result_);
}

VisionArTracker::~VisionArTracker() {
    // The forwarding handlers capture this, so they go first. The wait then lets a running job
    // finish before the members go: it reads index_ and detector_pages_ through plain pointers,
    // and its pyramid comes from pyramids_, which is destroyed before worker_.
    forwarded_.clear();
    worker_.WaitIdle();
}

void VisionArTracker::AttachFeed(std::unique_ptr<CameraFeed> feed, FeedTiming timing) {
    feed_ = std::move(feed);
    timing_ = timing;
    next_frame_ = 0;
    next_search_ = 0;
    resume_ = false;
    if (feed_ && !state_.IsCameraEnabled())
        feed_->Close();  // opened again when the camera comes on
    if (timing_.fps <= 0) {
        const double declared = feed_ ? feed_->DeclaredFps() : 0.0;
        timing_.fps = declared > 0 ? declared : 30.0;
    }
}

void VisionArTracker::DetachFeed() {
    if (feed_)
        feed_->Close();
    feed_.reset();
}

void VisionArTracker::WaitForWork() {
    worker_.WaitIdle();
}

bool VisionArTracker::CanSee() const {
    return state_.IsRuntimeInitialized() && state_.IsCameraEnabled();
}

void VisionArTracker::DeinitializeRuntime() {
    state_.DeinitializeRuntime();
}

void VisionArTracker::EnableCamera() {
    state_.EnableCamera();
    if (!feed_ || feed_->IsOpen())
        return;
    std::string error;
    if (!feed_->Open(error)) {
        engine::LogWarning("AR camera: cannot open " + feed_->Describe() + ": " + error);
        return;  // tried again the next time the camera comes on
    }
    resume_ = true;
}

void VisionArTracker::DisableCamera() {
    state_.DisableCamera();
    if (feed_ && feed_->IsOpen())
        feed_->Close();
    resume_ = true;
}

void VisionArTracker::Pump() {
    // Where a scripted tracker shares the state, it was pumped first and this does nothing;
    // on a state of its own (the desktop's) the start is reported here.
    state_.Pump();
    PumpFeed();
}

void VisionArTracker::PumpFeed() {
    // The clock is read once per call, so slow processing cannot keep adding due frames to the
    // loop below.
    const double now = clock_();
    if (!feed_)
        return;
    if (!CanSee() || !feed_->IsOpen()) {
        resume_ = true;  // nothing is read while nobody looks
        return;
    }
    // Moves start so that the next frame falls on now. With frame 90 next at 30 fps and now = 10,
    // start becomes 10 - 3 = 7 and the frame is due at 7 + 3 = 10. The max means start only moves
    // later, so a frame still in the future keeps its time.
    if (resume_) {
        // Back from a pause: the next frame is due now, not the backlog of the pause.
        timing_.start =
            std::max(timing_.start, now - static_cast<double>(next_frame_) / timing_.fps);
        resume_ = false;
    }
    // Catches up on every due frame: at 30 fps from start 0, a first call at 0.1 s processes
    // frames 0 to 3. feed_ is tested again each turn because a FrameProcessed listener may detach
    // it.
    while (feed_) {
        // Computed from the frame number rather than by adding intervals, so rounding does not
        // build up over a long run.
        const double due = timing_.start + static_cast<double>(next_frame_) / timing_.fps;
        if (due > now + 1e-9)
            return;
        // A looping feed gets one rewind and one more read. If that also gives nothing the feed
        // counts as ended, so an empty source cannot spin here.
        auto frame = feed_->Read();
        if (!frame && timing_.loop && feed_->Rewind())
            frame = feed_->Read();
        if (!frame) {
            engine::Log("AR camera: " + feed_->Describe() + " ended after " +
                        std::to_string(next_frame_) + " frames");
            // Detached before the signal, so a listener can attach the next feed without having it
            // removed again. The log line comes earlier because it still needs feed_.
            DetachFeed();
            feed_ended_.Raise();
            return;
        }
        // Stamped with the due time, not the time of reading, so smoothing and spell lengths do
        // not depend on how late Pump was called.
        frame->timestamp = due;
        frame->number = next_frame_++;
        ProcessFrame(*frame, timing_.wait_for_detection);
    }
}

// The camera is worked out when the frame size changes and kept in camera_, which the tracking
// steps read directly. A calibration takes precedence over the field of view.
vision::Camera VisionArTracker::CameraFor(cv::Size frame) {
    if (frame == camera_size_)
        return camera_;
    const CameraIntrinsics intrinsics =
        calibration_ ? calibration_->ScaledTo(frame.width, frame.height)
                     : CameraIntrinsics::FromVerticalFov(frame.width, frame.height, vertical_fov_);
    camera_.matrix =
        cv::Matx33d(intrinsics.fx, 0, intrinsics.cx, 0, intrinsics.fy, intrinsics.cy, 0, 0, 1);
    camera_.distortion = intrinsics.distortion;
    camera_size_ = frame;
    return camera_;
}

void VisionArTracker::ProcessFrame(const CameraFrame& frame, bool wait_for_detection) {
    // The buffer must hold exactly one byte per pixel with no row padding. Any other frame is
    // dropped with no report.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.grey.size() !=
            static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height))
        return;
    // The pyramid keeps its own copy of the frame: the caller's buffer is not held.
    const cv::Mat view(frame.height, frame.width, CV_8U,
                       const_cast<std::uint8_t*>(frame.grey.data()));
    // Waiting before AdoptDetections means the job offered on the previous frame is always
    // answered in this call.
    if (wait_for_detection)
        worker_.WaitIdle();
    const std::shared_ptr<const vision::FramePyramid> current = pyramids_.Build(view);
    // Called for its effect on camera_, which every step below uses.
    CameraFor(current->Size());
    // On the first frame this also empties followed_, so FollowPages, which dereferences previous_
    // for each entry, has none to visit.
    if (!previous_ || previous_->Size() != current->Size()) {
        followed_.clear();  // another camera: nothing carries over
        previous_.reset();
    }
    // The order matters. Following first puts the known corners on this frame, where
    // AdoptDetections compares new detections with them. Offering comes last so that pages just
    // adopted are left out of the next search.
    FollowPages(*current, frame.timestamp);
    AdoptDetections(*current, frame.timestamp);
    OfferToDetector(current, frame.number, frame.timestamp);
    PumpCloud(current->Image(), frame.timestamp, wait_for_detection);
    previous_ = current;
    last_frame_ = frame.number;

    FrameReport report;
    report.frame = frame.number;
    report.time = frame.timestamp;
    report.targets = Poses();
    frame_processed_.Raise(report);
}

void VisionArTracker::FollowPages(const vision::FramePyramid& current, double time) {
    const cv::Size size = current.Size();
    for (auto it = followed_.begin(); it != followed_.end();) {
        const int page = it->first;
        Followed& f = it->second;
        const vision::Corners before = f.track->Fit().corners;
        const vision::TrackQuality quality = f.track->Advance(*previous_, current, camera_);
        TargetStatus next = f.status;
        if (quality.ok && quality.doubtful) {
            // One frame the picture disowns (a blur, a glare, the flow slipping onto a hand):
            // the page keeps its status and its last pose, and the next frame decides.
        } else if (quality.ok) {
            f.motion = MotionBetween(before, f.track->Fit().corners);
            if (quality.visible < kInFrame)
                next = TargetStatus::ExtendedTracked;
            else if (quality.inliers >= kTrackedInliers)
                next = TargetStatus::Tracked;
            else
                next = TargetStatus::Limited;
        } else if (quality.disowned) {
            // The fit slid off the page (onto a hand, the desk, the frame's edge): it is
            // given up and the page is looked for again. A page whose last good motion takes
            // it out of the frame is extended; one still in view is limited, its pose held.
            const bool leaving =
                f.status == TargetStatus::ExtendedTracked ||
                vision::VisibleFraction(Moved(f.motion, f.corners), size) < kInFrame;
            next = leaving ? TargetStatus::ExtendedTracked : TargetStatus::Limited;
        } else {
            const vision::Corners carried = Moved(f.motion, f.corners);
            const bool leaving = f.status == TargetStatus::ExtendedTracked ||
                                 vision::VisibleFraction(carried, size) < kInFrame;
            // Lost and not where it was last seen either (moved off fast, taken away): no
            // pose, rather than a limited spell on an empty place.
            next = leaving        ? TargetStatus::ExtendedTracked
                   : quality.gone ? TargetStatus::NoPose
                                  : TargetStatus::Limited;
        }
        const bool spell = next == TargetStatus::Limited || next == TargetStatus::ExtendedTracked;
        if (spell && next != f.status)
            f.spell_start = time;
        const double limit = next == TargetStatus::Limited ? kLimitedSeconds : kExtendedSeconds;
        if (spell && time - f.spell_start > limit)
            next = TargetStatus::NoPose;
        if (next == TargetStatus::NoPose) {
            Report(page, f, next);
            it = followed_.erase(it);
            continue;
        }
        if (quality.ok && !quality.doubtful)
            Publish(f, f.track->Fit().corners, time, page);
        else if (next == TargetStatus::ExtendedTracked)
            Publish(f, Moved(f.motion, f.corners), time, page);
        Report(page, f, next);
        ++it;
    }
}

void VisionArTracker::AdoptDetections(const vision::FramePyramid& current, double time) {
    auto result = worker_.TakeResult();
    if (!result || !result->pyramid || result->pyramid->Size() != current.Size())
        return;
    for (const vision::Detection& detection : result->detections) {
        const int page = detection.page;
        if (page < 0 || page >= static_cast<int>(pages_.size()))
            continue;
        const VisionPage& vision_page = *pages_[static_cast<std::size_t>(page)];
        auto track = std::make_unique<vision::PageTrack>(vision_page.model, vision_page.picture,
                                                         vision_page.features, detection);
        // The detection is on an earlier frame: bring it to this one first.
        const vision::TrackQuality quality = track->Advance(*result->pyramid, current, camera_);
        if (!quality.ok || quality.doubtful || quality.visible < kInFrame ||
            quality.inliers < kTrackedInliers)
            continue;
        if (CoversFollowedPage(page, track->Fit().corners))
            continue;  // a lookalike of a page already followed there
        auto found = followed_.find(page);
        if (found != followed_.end()) {
            // A page held limited or extended is verified again: it is tracked once more.
            found->second.track = std::move(track);
            Publish(found->second, found->second.track->Fit().corners, time, page);
            Report(page, found->second, TargetStatus::Tracked);
            continue;
        }
        Followed& f = followed_[page];
        f.track = std::move(track);
        Publish(f, f.track->Fit().corners, time, page);
        Report(page, f, TargetStatus::Detected);
    }
}

// The page itself is left out, or it could never be verified again in its own place. Extended
// pages are left out too, because their corners may only be carried on by motion.
bool VisionArTracker::CoversFollowedPage(int page, const vision::Corners& corners) const {
    for (const auto& [other, f] : followed_) {
        if (other != page && f.status != TargetStatus::ExtendedTracked &&
            vision::QuadOverlap(corners, f.corners) > vision::kLookalikeOverlap)
            return true;
    }
    return false;
}

// Limited and extended pages stay in the search, since a new detection can restore them. The
// pacing test also checks that next_search_ is at most one interval ahead: if frame time jumps
// back from 50 to 1, the old limit of 50.2 no longer blocks searching.
void VisionArTracker::OfferToDetector(std::shared_ptr<const vision::FramePyramid> pyramid,
                                      std::int64_t number, double time) {
    if (index_.Empty())
        return;
    vision::DetectionJob job;
    for (const auto& [page, f] : followed_) {
        if (f.status == TargetStatus::Tracked || f.status == TargetStatus::Detected)
            job.skip.insert(page);
    }
    if (job.skip.size() == pages_.size())
        return;
    // While pages are tracked, new ones are looked for a few times a second, not on every
    // frame: the search costs a core's worth of work the frame loop and the renderer share.
    if (!job.skip.empty() && time + 1e-9 < next_search_ &&
        next_search_ - time <= kSearchWhileTracking + 1e-9)
        return;
    job.pyramid = std::move(pyramid);
    job.frame = number;
    job.camera = camera_;
    // Plain pointers that the worker reads while later frames are processed. They hold only
    // because RebuildIndex, which changes both, waits for the worker first.
    job.index = &index_;
    job.pages = &detector_pages_;
    // If the job is refused, next_search_ stays put and the next frame is offered instead.
    if (worker_.Submit(std::move(job)))
        next_search_ = time + kSearchWhileTracking;
}

void VisionArTracker::Publish(Followed& f, const vision::Corners& raw, double time, int page) {
    // Each coordinate has its own filter: corner i uses slot 2i for x and 2i + 1 for y.
    for (std::size_t i = 0; i < 4; ++i) {
        f.corners[i].x = static_cast<float>(f.smoothing[2 * i].Filter(raw[i].x, time));
        f.corners[i].y = static_cast<float>(f.smoothing[2 * i + 1].Filter(raw[i].y, time));
    }
    const VisionPage& vision_page = *pages_[static_cast<std::size_t>(page)];
    // A copy, so the smoothed corners and the pose solved from them stay out of the track, which
    // continues from its own measurements.
    vision::TargetFit fit = f.track->Fit();
    fit.corners = f.corners;
    vision::SolvePose(vision_page.model, camera_, fit);
    f.pose = vision::PoseMatrix(fit.rvec, fit.tvec);
}

void VisionArTracker::Report(int page, Followed& f, TargetStatus status) {
    if (status == f.status)
        return;
    f.status = status;
    state_.SetStatus(pages_[static_cast<std::size_t>(page)]->name, status, DetailOf(status));
}

std::vector<TargetPose> VisionArTracker::Poses() const {
    std::vector<TargetPose> poses;
    for (const auto& [page, f] : followed_) {
        if (f.status == TargetStatus::NoPose)
            continue;
        const VisionPage& vision_page = *pages_[static_cast<std::size_t>(page)];
        const bool plane = vision_page.model.shape == vision::TargetModel::Shape::Plane;
        poses.push_back({vision_page.name, vision_page.dataset, f.status, ToPairs(f.corners),
                         f.pose, plane ? double{vision_page.model.width} : 0.0,
                         plane ? double{vision_page.model.height} : 0.0});
    }
    return poses;
}

DatasetLoad VisionArTracker::LoadDataset(const std::filesystem::path& xml_file) {
    DatasetLoad load = state_.LoadDataset(xml_file);
    if (!load.Ok())
        return load;
    VisionPageLoad pages = LoadVisionPages(xml_file, load.dataset);
    if (!pages.error.empty()) {
        engine::LogWarning("AR tracker: cannot see the pages of " + xml_file.filename().string() +
                           ": " + pages.error);
        return load;
    }
    if (pages.computed > 0) {
        std::filesystem::path dat = xml_file;
        dat.replace_extension(".dat");
        engine::Log("AR tracker: " + dat.filename().string() + " carries no features for " +
                    std::to_string(pages.computed) + " targets; computed them at load");
    }
    loaded_[load.dataset] = std::move(pages.pages);
    return load;
}

bool VisionArTracker::ActivateDataset(int dataset) {
    if (!state_.ActivateDataset(dataset))
        return false;
    if (loaded_.contains(dataset) &&
        std::find(active_.begin(), active_.end(), dataset) == active_.end()) {
        active_.push_back(dataset);
        RebuildIndex();
    }
    return true;
}

void VisionArTracker::DestroyDataset(int dataset) {
    state_.DestroyDataset(dataset);
    loaded_.erase(dataset);
    const auto active = std::find(active_.begin(), active_.end(), dataset);
    if (active != active_.end()) {
        active_.erase(active);
        RebuildIndex();
    }
}

void VisionArTracker::RebuildIndex() {
    worker_.WaitIdle();
    worker_.TakeResult();  // made against the old page list
    // A page in an older and a newer dataset is looked for once, as the newer one.
    std::vector<std::shared_ptr<const VisionPage>> pages;
    std::set<std::string> names;
    for (auto dataset = active_.rbegin(); dataset != active_.rend(); ++dataset) {
        for (const auto& page : loaded_[*dataset]) {
            if (names.insert(page->name).second)
                pages.push_back(page);
        }
    }
    if (cloud_page_ && names.insert(cloud_page_->name).second)
        pages.push_back(cloud_page_);
    std::map<int, Followed> followed;
    for (auto& [old_index, f] : followed_) {
        const VisionPage* page = pages_[static_cast<std::size_t>(old_index)].get();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].get() == page)
                followed[static_cast<int>(i)] = std::move(f);
        }
    }
    followed_ = std::move(followed);
    pages_ = std::move(pages);
    detector_pages_.clear();
    std::vector<const vision::PageFeatures*> features;
    for (const auto& page : pages_) {
        detector_pages_.push_back({&page->features, page->model, &page->picture});
        features.push_back(&page->features);
    }
    index_.Build(features);
}

}  // namespace platform

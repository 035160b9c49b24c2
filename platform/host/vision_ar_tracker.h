#pragma once
// The AR tracker on camera frames. It works on a tracker state (platform/tracker_state.h: targets,
// datasets, subscriptions, the AR camera switch, the cloud finder's state) and drives its
// target statuses and cloud results from what a camera feed shows:
//
// - detection of the active datasets' pages runs on a worker thread (page_detector.h) on the
//   frame's own pyramid (frame_pyramid.h, built once a frame and shared with the flow); a
//   detection made on frame k is handed over in the Pump that processes the next frame, and
//   followed from frame k to that frame before it is reported; while pages are tracked, more
//   are looked for every kSearchWhileTracking seconds rather than on every frame; a
//   detection on the place of a page already followed is a lookalike and is dropped;
// - found pages are tracked frame to frame in the frame loop (page_track.h); corners are
//   smoothed with a one-euro filter and the pose solved from them and the printed size;
// - statuses: DETECTED at the first verified view, TRACKED while tracked with enough inliers,
//   LIMITED on poor tracking (few inliers, blur, occlusion), EXTENDED_TRACKED for up to about a
//   second once the page leaves the frame (its pose carried by its last motion), NO_POSE after
//   a limited or extended spell runs out. Any number of pages at once.
//
// Frames are shown on the runtime's clock: frame k of a feed at start + k / fps. Pump processes
// every frame that is due. The AR camera switch opens and closes the feed's source; while the
// camera is off (or the runtime is not initialised) no frame is read, and after the pause the
// next frame is due at once (its number goes on; a file opened again starts from its first
// picture). With WaitForWork a scripted run waits for detection, so a run repeats exactly; a
// live run never waits.
//
// Not for: drawing. Without a service, cloud results stay scripted (the state's).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/services.h"
#include "engine/subscription.h"
#include "platform/ar_tracker.h"
#include "platform/camera_feed.h"
#include "platform/host/cloud_query.h"
#include "platform/host/vision_pages.h"
#include "platform/poses_line.h"
#include "platform/tracker_state.h"
#include "vision/detection_worker.h"
#include "vision/frame_pyramid.h"
#include "vision/one_euro_filter.h"
#include "vision/page_index.h"
#include "vision/page_track.h"

namespace platform {

struct FeedTiming {
    double start = 0;   // runtime clock time of frame 0
    double fps = 30;    // 0: the feed's own rate, else 30
    bool loop = false;  // files and folders start again at their end
    // Scripted runs: each frame waits for detection to answer the one before, so what is
    // reported does not depend on the machine's speed. Live runs never wait.
    bool wait_for_detection = false;
};

class VisionArTracker final : public ArTracker, public engine::Pumpable {
  public:
    // `state` keeps targets, subscriptions and cloud state (and is pumped by its owner, before
    // this tracker); `clock` is the runtime's clock.
    VisionArTracker(TrackerState& state, std::function<double()> clock);
    ~VisionArTracker() override;

    // Feed. Replaces any earlier one; frames come from the next due Pump on.
    void AttachFeed(std::unique_ptr<CameraFeed> feed, FeedTiming timing);
    void DetachFeed();
    bool HasFeed() const { return feed_ != nullptr; }
    // Intrinsics for the feed's frames: a calibration (rescaled to the frame size) or, when
    // none, a vertical field of view (degrees).
    void SetCalibration(std::optional<CameraIntrinsics> calibration) { calibration_ = calibration; }
    void SetVerticalFov(double degrees) { vertical_fov_ = degrees; }
    // Cloud recognition against the content server; none = scripted results only.
    void SetCloudService(CloudService service);
    static constexpr double kCloudQuerySeconds = 0.5;
    // Time between searches for more pages while some are tracked.
    static constexpr double kSearchWhileTracking = 0.2;
    // Raised after each processed frame.
    Signal<const FrameReport&>& FrameProcessed() { return frame_processed_; }
    // Blocks until detection has answered the last frame offered (scripted runs).
    void WaitForWork();
    // The feed ran out (and does not loop): raised once, then the feed is detached.
    Signal<>& FeedEnded() { return feed_ended_; }

    // Processes one frame now, at its timestamp (the feed pacing, and tests without a feed).
    // `wait_for_detection` as in FeedTiming.
    void ProcessFrame(const CameraFrame& frame, bool wait_for_detection = true);

    // engine::Pumpable.
    void Pump() override;

    // ArTracker: the camera-driven parts; the rest is the tracker state's.
    void InitializeRuntime() override { state_.InitializeRuntime(); }
    void DeinitializeRuntime() override;
    bool IsRuntimeInitialized() const override { return state_.IsRuntimeInitialized(); }
    // The feed's source is opened when the camera comes on and closed when it goes off.
    void EnableCamera() override;
    void DisableCamera() override;
    bool IsCameraEnabled() const override { return state_.IsCameraEnabled(); }
    bool SetFocusMode(FocusMode mode) override { return state_.SetFocusMode(mode); }
    bool HasStarted() const override { return state_.HasStarted(); }
    std::vector<ArTarget> Targets() const override { return state_.Targets(); }
    std::optional<ArTarget> FindTarget(std::string_view name) const override {
        return state_.FindTarget(name);
    }
    engine::Subscription SubscribeStatus(
        std::string_view target, std::function<void(const TargetStatusChange&)> handler) override {
        return state_.SubscribeStatus(target, std::move(handler));
    }
    std::string CheckDataset(const std::filesystem::path& xml_file) const override {
        return state_.CheckDataset(xml_file);
    }
    void DestroyDataset(int dataset) override;
    std::vector<TargetPose> Poses() const override;
    DatasetLoad LoadDataset(const std::filesystem::path& xml_file) override;
    bool ActivateDataset(int dataset) override;
    void StopObjectTracker() override { state_.StopObjectTracker(); }
    bool StartObjectTracker() override { return state_.StartObjectTracker(); }
    void StartCloudRecognition() override { state_.StartCloudRecognition(); }
    void StopCloudRecognition() override { state_.StopCloudRecognition(); }
    bool IsCloudScanning() const override { return state_.IsCloudScanning(); }
    void ClearCloudResults() override;
    void TrackCloudResult(const CloudSearchResult& result,
                          std::string_view template_target) override;

  private:
    struct Followed {
        std::unique_ptr<vision::PageTrack> track;
        TargetStatus status = TargetStatus::NoPose;
        double spell_start = 0;                   // when a limited or extended spell began
        cv::Matx33d motion = cv::Matx33d::eye();  // last frame-to-frame motion of the corners
        vision::Corners corners{};                // smoothed
        std::array<double, 16> pose{};
        // Corner coordinates in pixels: still below about 5 px/s, barely smoothed past 50.
        std::array<vision::OneEuroFilter, 8> smoothing = MakeSmoothing();
    };

    static std::array<vision::OneEuroFilter, 8> MakeSmoothing() {
        const vision::OneEuroFilter filter(1.5, 0.3, 2.0);
        return {filter, filter, filter, filter, filter, filter, filter, filter};
    }
    bool CanSee() const;
    void PumpFeed();
    void RebuildIndex();
    void AdoptDetections(const vision::FramePyramid& current, double time);
    void FollowPages(const vision::FramePyramid& current, double time);
    void OfferToDetector(std::shared_ptr<const vision::FramePyramid> pyramid, std::int64_t number,
                         double time);
    bool CoversFollowedPage(int page, const vision::Corners& corners) const;
    void Report(int page, Followed& followed, TargetStatus status);
    void Publish(Followed& followed, const vision::Corners& raw, double time, int page);
    void DropAll();
    vision::Camera CameraFor(cv::Size frame);
    void PumpCloud(const cv::Mat& grey, double time, bool wait);
    void TakeCloudAnswer(CloudAnswer answer, double time);

    struct CloudPageWanted {
        std::string template_target;
        std::string page;
        std::string picture;  // URL
        double width = 0;
        bool requested = false;
        double next_attempt = 0;  // frame time; a failed fetch waits for the next slot
    };

    TrackerState& state_;
    std::function<double()> clock_;
    std::vector<engine::Subscription> forwarded_;  // the state's signals, raised as this tracker's
    std::unique_ptr<CameraFeed> feed_;
    FeedTiming timing_;
    std::int64_t next_frame_ = 0;
    std::optional<CameraIntrinsics> calibration_;
    double vertical_fov_ = 60.0;
    vision::Camera camera_;
    cv::Size camera_size_;

    std::map<int, std::vector<std::shared_ptr<const VisionPage>>> loaded_;  // by dataset
    std::vector<int> active_;
    std::vector<std::shared_ptr<const VisionPage>> pages_;  // what detection looks for
    std::vector<vision::DetectorPage> detector_pages_;
    vision::PageIndex index_;
    vision::DetectionWorker worker_;

    std::unique_ptr<CloudQueryClient> cloud_;
    double next_cloud_query_ = 0;
    std::map<std::string, CloudAnswer> cloud_answers_;  // recognised pages, by target name
    std::optional<CloudPageWanted> cloud_wanted_;
    std::shared_ptr<const VisionPage> cloud_page_;  // named as the template target
    std::string cloud_tracked_;                     // the recognised page it shows

    std::map<int, Followed> followed_;  // by index into pages_
    vision::PyramidPool pyramids_;
    std::shared_ptr<const vision::FramePyramid> previous_;
    double next_search_ = 0;
    bool resume_ = false;  // the feed was paused: its next frame is due when it is read again
    std::int64_t last_frame_ = -1;
    Signal<const FrameReport&> frame_processed_;
    Signal<> feed_ended_;
};

}  // namespace platform

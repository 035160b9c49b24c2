#pragma once
// Runs page detection off the frame loop: one worker thread, one job at a time. The frame
// loop offers a frame when the worker is idle (Submit) and collects the answer on a later
// frame (TakeResult); a frame offered while a job runs is refused, so detection never queues
// up behind a slow frame. WaitIdle lets a scripted run wait for the answer, so what the
// tracker reports does not depend on the machine's speed.
//
// The index and pages a job reads must not change while it runs: call WaitIdle before
// rebuilding them. The worker stops (and is joined) when the object is destroyed.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "vision/page_detector.h"

namespace vision {

struct DetectionJob {
    std::shared_ptr<const FramePyramid> pyramid;  // not built again while the job holds it
    std::int64_t frame = 0;                       // the frame's number, handed back with the result
    std::set<int> skip;                           // pages already followed
    Camera camera;
    const PageIndex* index = nullptr;
    const std::vector<DetectorPage>* pages = nullptr;
};

struct DetectionResult {
    std::int64_t frame = 0;
    std::shared_ptr<const FramePyramid> pyramid;  // the frame the detections are on
    std::vector<Detection> detections;
};

class DetectionWorker {
  public:
    explicit DetectionWorker(DetectorOptions options = {});
    ~DetectionWorker();
    DetectionWorker(const DetectionWorker&) = delete;
    DetectionWorker& operator=(const DetectionWorker&) = delete;

    // False (and the job dropped) when a job is still running or its result not yet taken.
    bool Submit(DetectionJob job);
    std::optional<DetectionResult> TakeResult();
    // Blocks until no job runs.
    void WaitIdle();
    bool Busy() const;

  private:
    void Run();

    DetectorOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<DetectionJob> job_;
    std::optional<DetectionResult> result_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace vision

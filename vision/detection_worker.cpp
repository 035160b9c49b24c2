/*
 * One mutex guards the job slot, the result slot and both flags, while detection itself runs
 * unlocked. A job moves from Submit's slot to the thread, and its answer waits in the result slot
 * until TakeResult empties it, which lets the next Submit through. Submit itself sets running_, so
 * a job not yet picked up already counts as busy.
 */
#include "vision/detection_worker.h"

namespace vision {

DetectionWorker::DetectionWorker(DetectorOptions options)
    : options_(options), thread_([this] { Run(); }) {}

DetectionWorker::~DetectionWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool DetectionWorker::Submit(DetectionJob job) {
    {
        std::lock_guard lock(mutex_);
        if (running_ || job_ || result_)
            return false;
        job_ = std::move(job);
        running_ = true;
    }
    wake_.notify_all();
    return true;
}

std::optional<DetectionResult> DetectionWorker::TakeResult() {
    std::lock_guard lock(mutex_);
    std::optional<DetectionResult> taken = std::move(result_);
    // A moved-from optional still holds a value, so without this reset Submit would keep refusing.
    result_.reset();
    return taken;
}

void DetectionWorker::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
}

bool DetectionWorker::Busy() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void DetectionWorker::Run() {
    for (;;) {
        DetectionJob job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || job_.has_value(); });
            // Stop wins over a waiting job, which is dropped; a detection under way finishes
            // first.
            if (stop_)
                return;
            job = std::move(*job_);
            job_.reset();
        }
        DetectionResult result;
        result.frame = job.frame;
        try {
            result.detections =
                DetectPages(*job.pyramid, *job.index, *job.pages, job.camera, job.skip, options_);
        } catch (const cv::Exception&) {
            result.detections.clear();  // a frame OpenCV cannot work on finds nothing
        }
        // Handed over with the result: the frame loop alone lets go of its pyramids.
        result.pyramid = std::move(job.pyramid);
        {
            std::lock_guard lock(mutex_);
            // Set under one lock with running_, so whoever WaitIdle releases finds the result.
            result_ = std::move(result);
            running_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace vision

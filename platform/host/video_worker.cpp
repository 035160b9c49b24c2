/*
 * Decodes one video ahead on its own thread and hands pictures and sound to the main thread
 * through queues guarded by one mutex. Pictures go from the free list to the decoder, then to the
 * queue, out through TakeDue and back through GiveBack; one condition variable signals the changes
 * both sides wait for. Opening, decoding and seeking run without the lock, so callers are not held
 * up by them. A rewind raises a generation number, and the thread throws away whatever it decoded
 * under an older one.
 */
#include "platform/host/video_worker.h"

#include <algorithm>
#include <chrono>

namespace platform {
namespace {

// A clock at 0.0399999 still takes the picture due at 0.04.
constexpr double kTimeTolerance = 1e-6;  // frame steps summed on the clock

std::chrono::duration<double> Seconds(double seconds) {
    return std::chrono::duration<double>(seconds);
}

}  // namespace

VideoWorker::VideoWorker(std::string url, VideoWorkerOptions options, bool loop)
    : url_(std::move(url)), options_(std::move(options)), loop_(loop) {
    thread_ = std::thread([this] { Run(); });
}

VideoWorker::~VideoWorker() {
    {
        // The flag is atomic, yet set under the lock: otherwise the thread could test it, miss the
        // notification and then sleep for good.
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

VideoPhase VideoWorker::Phase() const {
    std::lock_guard lock(mutex_);
    return phase_;
}

std::string VideoWorker::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

TextureSize VideoWorker::VideoSize() const {
    std::lock_guard lock(mutex_);
    return video_size_;
}

// With pictures at 0, 0.04 and 0.08 and a position of 0.05, the first is recycled, the second
// returned and the third stays queued.
std::optional<QueuedPicture> VideoWorker::TakeDue(double position) {
    std::optional<QueuedPicture> due;
    {
        std::lock_guard lock(mutex_);
        while (!queued_.empty() && queued_.front().picture.time <= position + kTimeTolerance) {
            if (due)
                free_.push_back(std::move(due->picture));
            due = std::move(queued_.front());
            queued_.pop_front();
        }
    }
    if (due)
        changed_.notify_all();
    return due;
}

// Room in the ring depends on the queue alone, so a buffer not given back costs a new allocation,
// not a stall.
void VideoWorker::GiveBack(QueuedPicture picture) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(picture.picture));
    }
    changed_.notify_all();
}

std::vector<SoundChunk> VideoWorker::TakeSoundDue(double position) {
    std::vector<SoundChunk> due;
    std::lock_guard lock(mutex_);
    while (!sound_.empty() && sound_.front().time <= position + kTimeTolerance) {
        due.push_back(std::move(sound_.front()));
        sound_.pop_front();
    }
    return due;
}

bool VideoWorker::Finished(double& end_time) const {
    std::lock_guard lock(mutex_);
    end_time = end_time_;
    // The end of decoding is not enough, as pictures decoded ahead may still wait to be shown.
    return finished_ && queued_.empty();
}

void VideoWorker::SetLoop(bool loop) {
    {
        std::lock_guard lock(mutex_);
        loop_ = loop;
    }
    changed_.notify_all();
}

void VideoWorker::Rewind() {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        for (QueuedPicture& queued : queued_)
            free_.push_back(std::move(queued.picture));
        queued_.clear();
        sound_.clear();
        finished_ = false;
        end_time_ = 0.0;
    }
    changed_.notify_all();
}

void VideoWorker::WaitForLoad(double seconds) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, Seconds(seconds), [this] { return phase_ != VideoPhase::Loading; });
}

void VideoWorker::WaitForPictureAt(double position, double seconds) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, Seconds(seconds), [&] { return PictureKnownAt(position); });
}

bool VideoWorker::PictureKnownAt(double position) const {
    if (phase_ == VideoPhase::Failed || finished_)
        return true;
    // A full ring stops the decoder until a picture is taken, so waiting longer could bring
    // nothing new.
    if (queued_.size() >= static_cast<std::size_t>(options_.ring_pictures))
        return true;
    return !queued_.empty() && queued_.back().picture.time > position + kTimeTolerance;
}

void VideoWorker::FailWith(std::string error) {
    {
        std::lock_guard lock(mutex_);
        phase_ = VideoPhase::Failed;
        error_ = error.empty() ? "the video cannot be played" : std::move(error);
    }
    changed_.notify_all();
}

void VideoWorker::Run() {
    try {
        VideoDecoder decoder(OpenVideoSource(url_, options_.source, cancelled_), options_.limits);
        if (!decoder.Open()) {
            FailWith(decoder.Error());
            return;
        }
        {
            std::lock_guard lock(mutex_);
            video_size_ = decoder.VideoSize();
        }
        // Cancelling can make a blocked read fail; that is not reported as a failure of the video.
        if (!Decode(decoder) && !cancelled_)
            FailWith(decoder.Error());
    } catch (const std::exception& error) {
        FailWith(error.what());
    }
}

// Returns false when decoding failed, true when the worker was told to end.
bool VideoWorker::Decode(VideoDecoder& decoder) {
    std::uint64_t generation = 0;
    double pass_start = 0.0;   // time of this pass's first picture on the running clock
    double pass_length = 0.0;  // seconds of this pass decoded so far
    int pass = 0;
    std::optional<RgbaPicture> filling;
    SoundChunk sound;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (cancelled_)
                return true;
            if (generation != generation_) {
                generation = generation_;
                // Seeking may block, so the lock is released; starting the loop over then catches
                // a further rewind made meanwhile.
                lock.unlock();
                if (!decoder.Rewind())
                    return false;
                pass_start = pass_length = 0.0;
                pass = 0;
                continue;
            }
            if (!filling) {
                if (!WaitForFreeBuffer(lock, generation))
                    continue;
                if (!free_.empty()) {
                    filling = std::move(free_.back());
                    free_.pop_back();
                } else {
                    filling.emplace();  // at most ring + 2: queued, shown, being filled
                }
            }
        }
        const VideoDecoder::Step step = decoder.Next(*filling, sound);
        if (step == VideoDecoder::Step::Failed)
            return false;
        if (step == VideoDecoder::Step::Sound) {
            sound.time += pass_start;
            PushSound(std::move(sound), generation);
            sound = {};
            continue;
        }
        std::unique_lock lock(mutex_);
        if (generation != generation_)
            continue;  // decoded before a rewind: the buffer is refilled from the start
        if (step == VideoDecoder::Step::Picture) {
            filling->time += pass_start;
            // A pass starting at 10 whose last picture is at 3.96 and lasts 0.04 has length 4, so
            // the next pass starts at 14.
            pass_length = std::max(pass_length, filling->time - pass_start + filling->duration);
            queued_.push_back({std::move(*filling), pass});
            // An empty optional makes the next turn wait for room before it decodes again.
            filling.reset();
            phase_ = VideoPhase::Ready;
            lock.unlock();
            changed_.notify_all();
            continue;
        }
        // The end of a pass.
        if (loop_) {
            pass_start += pass_length;
            pass_length = 0.0;
            ++pass;
            lock.unlock();
            if (!decoder.Rewind())
                return false;
            continue;
        }
        finished_ = true;
        end_time_ = pass_start + pass_length;
        lock.unlock();
        changed_.notify_all();
        lock.lock();
        // The thread stays alive after the end so that a rewind can start it again; the condition
        // is tested before sleeping, so one made while unlocked is not missed.
        changed_.wait(lock, [&] { return cancelled_ || generation != generation_; });
    }
}

// Called and left with the lock held, though the wait releases it. False sends the caller back to
// the top of its loop, which handles the cancel or rewind.
bool VideoWorker::WaitForFreeBuffer(std::unique_lock<std::mutex>& lock, std::uint64_t generation) {
    changed_.wait(lock, [&] {
        return cancelled_ || generation != generation_ ||
               queued_.size() < static_cast<std::size_t>(options_.ring_pictures);
    });
    return !cancelled_ && generation == generation_;
}

void VideoWorker::PushSound(SoundChunk sound, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation != generation_)
        return;
    // Dropping the oldest keeps sound bounded without blocking, so pictures keep coming even if
    // nobody takes the sound.
    if (sound_.size() >= static_cast<std::size_t>(options_.sound_chunks))
        sound_.pop_front();
    sound_.push_back(std::move(sound));
}

}  // namespace platform

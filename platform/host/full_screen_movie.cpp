/*
 * Plays a movie in a loop on the calling thread: the decoder hands out pictures and sound in turn,
 * each picture waits for its time, and sound is queued as soon as it is decoded. The presenter
 * supplies both the clock and the drawing, so the loop itself does not depend on real time.
 */
#include "platform/host/full_screen_movie.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/log.h"

namespace platform {

bool PlayFullScreenMovieFile(const std::string& file, const MoviePresenter& presenter, Audio* audio,
                             VideoLimits limits) {
    const std::atomic<bool> never_cancelled{false};
    VideoDecoder decoder(OpenVideoSource(file, {}, never_cancelled), limits);
    bool opened = decoder.Open();
    RgbaPicture picture;
    SoundChunk sound;
    std::uint64_t serial = 0;
    double shown_until = 0.0;
    for (bool playing = opened; playing;) {
        switch (decoder.Next(picture, sound)) {
            case VideoDecoder::Step::Picture:
                presenter.wait_until(picture.time);
                presenter.show({picture.pixels.data(), picture.width, picture.height,
                                picture.stride, ++serial});
                shown_until = picture.time + picture.duration;
                break;
            case VideoDecoder::Step::Sound:
                if (audio)
                    audio->QueueVideoSound(sound.samples, sound.sample_rate, sound.channels);
                break;
            case VideoDecoder::Step::End:
                playing = false;
                break;
            case VideoDecoder::Step::Failed:
                // Clearing both flags sends a failure midway down the same logged path as a file
                // that did not open.
                playing = opened = false;
                break;
        }
    }
    if (!opened) {
        engine::LogError("Movie cannot be played: " + file + ": " + decoder.Error());
        return false;
    }
    // The last picture still has its duration to run: shown at 9.96 s for 0.04 s, it stays until
    // 10.0 s.
    presenter.wait_until(shown_until);
    if (audio)
        audio->StopVideoSound();
    return true;
}

MoviePresenter RealTimePresenter(std::function<void(const VideoFrame&)> show) {
    // The movie's time zero is when the presenter is made, so make it just before playing. For a
    // moment already past the sleep returns at once, and late pictures follow without delay.
    const auto start = std::chrono::steady_clock::now();
    return {std::move(show), [start](double seconds) {
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(seconds)));
            }};
}

}  // namespace platform

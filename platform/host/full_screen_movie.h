#pragma once
// The intro's full-screen movie: a file delivered with the app, played from start to end
// through the same decoder as the video textures (video_decoder.h). Each picture goes to the
// presenter's `show` when its time comes (the window draws it on black, filling the screen
// and cropping the excess); the sound goes to the audio service as it plays.
//
// Blocking: returns once the last picture has had its time, or at once, with one error line
// "Movie cannot be played: <file>: <reason>", when the file cannot be played.
// Not for: the videos on markers (HostVideoPlayer plays those, frame by frame).

#include <functional>
#include <string>

#include "platform/audio.h"
#include "platform/host/video_decoder.h"
#include "platform/video_player.h"

namespace platform {

struct MoviePresenter {
    // Draws one picture (valid during the call).
    std::function<void(const VideoFrame&)> show;
    // Waits until `seconds` after the movie started (real time in the app).
    std::function<void(double seconds)> wait_until;
};

// False when the movie could not be played (the reason is logged).
bool PlayFullScreenMovieFile(const std::string& file, const MoviePresenter& presenter, Audio* audio,
                             VideoLimits limits = {});

// A presenter that shows nothing and waits on the steady clock: the movie takes its own length.
MoviePresenter RealTimePresenter(std::function<void(const VideoFrame&)> show);

}  // namespace platform

/*
 * Runs the hand-over in one coroutine: the movie is requested in portrait, and only after the
 * frame ends is rotation released and the scanner scene loaded.
 */
#include "video/play_intro.h"

#include "engine/log.h"
#include "engine/runtime.h"
#include "platform/device.h"

void PlayIntro::Start() {
    Service<platform::Device>().SetScreenOrientation(platform::ScreenOrientation::Portrait);
    StartCoroutine(streamVideo(movie));
}

engine::Routine PlayIntro::streamVideo(std::string file) {
    engine::Log("streamVideo " + file);
    Service<platform::Device>().PlayFullScreenMovie(file);
    co_await engine::EndOfFrame();
    Service<platform::Device>().SetScreenOrientation(platform::ScreenOrientation::AutoRotation);
    runtime().scenes().LoadScene("Main");
}

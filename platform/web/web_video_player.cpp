/*
 * Plays a video through a browser element and hands its pictures on as RGBA bytes. The script
 * functions keep the element, its event bits, the last copied time and a reusable canvas in
 * Module.lumoraVideo, one state for the page. Element events only set bits there; Pump collects
 * them and turns them into raised events. Pump goes through stages after a Load: wait for the
 * first picture, copy pictures while playing, raise the first frame, then watch for the end.
 */
#include "platform/web/web_video_player.h"

#include <emscripten/emscripten.h>

#include "engine/log.h"

namespace platform {
namespace {

// What the element has told since the last look (lumora_video_state's bits).
constexpr int kReady = 1;    // it has its first picture
constexpr int kEnded = 2;    // it played to its end (not looping)
constexpr int kFailed = 4;   // it cannot be played
constexpr int kWrapped = 8;  // a looping video started over

// clang-format off
EM_JS(void, lumora_video_load, (const char* url, int loop, int muted), {
    const state = Module.lumoraVideo || (Module.lumoraVideo = {});
    if (state.video) {
        // Removing the source and calling load makes the old element let go of its media; pausing
        // alone would leave it held.
        state.video.pause();
        state.video.removeAttribute("src");
        state.video.load();
    }
    const video = document.createElement("video");
    video.crossOrigin = "anonymous";
    video.preload = "auto";
    video.playsInline = true;
    video.setAttribute("playsinline", "");
    video.loop = !!loop;
    video.muted = !!muted;
    state.video = video;
    state.flags = 0;
    state.error = "";
    state.lastTime = -1;
    const mine = (handler) => () => { if (state.video === video) handler(); };
    video.addEventListener("loadeddata", mine(() => { state.flags |= 1; }));
    video.addEventListener("ended", mine(() => { state.flags |= 2; }));
    video.addEventListener("error", mine(() => {
        state.error = video.error ? (video.error.message || "media error " + video.error.code) : "unknown error";
        state.flags |= 4;
    }));
    video.src = UTF8ToString(url);
});
// clang-format on

// The bits gathered since the last call (kReady stays set once the element has a picture).
// clang-format off
EM_JS(int, lumora_video_state, (), {
    const state = Module.lumoraVideo;
    if (!state || !state.video) return 0;
    const flags = state.flags;
    state.flags &= 1;
    return flags;
});
// clang-format on

// clang-format off
EM_JS(int, lumora_video_width, (), {
    const state = Module.lumoraVideo;
    return state && state.video ? state.video.videoWidth : 0;
});
// clang-format on

// clang-format off
EM_JS(int, lumora_video_height, (), {
    const state = Module.lumoraVideo;
    return state && state.video ? state.video.videoHeight : 0;
});
// clang-format on

// clang-format off
EM_JS(void, lumora_video_error, (char* out, int size), {
    const state = Module.lumoraVideo;
    stringToUTF8(state && state.error ? state.error : "unknown error", out, size);
});
// clang-format on

// A page that may not start sound before the reader's first touch still shows the video:
// refused with sound, it plays muted.
// clang-format off
EM_JS(void, lumora_video_play, (), {
    const state = Module.lumoraVideo;
    if (!state || !state.video) return;
    const video = state.video;
    video.play().catch((error) => {
        if (error.name !== "NotAllowedError" || video.muted || state.video !== video) return;
        console.warn("video: sound refused before a touch; playing muted");
        video.muted = true;
        video.play().catch(() => {});
    });
});
// clang-format on

// clang-format off
EM_JS(void, lumora_video_pause, (int rewind), {
    const state = Module.lumoraVideo;
    if (!state || !state.video) return;
    state.video.pause();
    if (rewind) {
        state.video.currentTime = 0;
        // With the old time kept, a jump from 3.2 to 0 would look like a loop restart; -1 rules
        // that out and lets the picture at 0 be copied as new.
        state.lastTime = -1;
    }
});
// clang-format on

// clang-format off
EM_JS(void, lumora_video_unload, (), {
    const state = Module.lumoraVideo;
    if (!state || !state.video) return;
    state.video.pause();
    state.video.removeAttribute("src");
    state.video.load();
    state.video = null;
});
// clang-format on

// clang-format off
EM_JS(void, lumora_video_options, (int loop, int muted), {
    const state = Module.lumoraVideo;
    if (!state || !state.video) return;
    state.video.loop = !!loop;
    state.video.muted = !!muted;
});
// clang-format on

// Copies the element's picture into `at` (width x height RGBA) when it is a new one: 1 then.
// clang-format off
EM_JS(int, lumora_video_copy, (unsigned char* at, int width, int height), {
    const state = Module.lumoraVideo;
    if (!state || !state.video || state.video.readyState < 2) return 0;
    const video = state.video;
    if (video.currentTime === state.lastTime) return 0;
    if (video.currentTime < state.lastTime - 0.05 && video.loop) state.flags |= 8;
    state.lastTime = video.currentTime;
    const canvas = state.canvas || (state.canvas = document.createElement("canvas"));
    if (canvas.width !== width || canvas.height !== height) {
        // Setting either size clears the canvas, so it is done only when the size really changed.
        canvas.width = width;
        canvas.height = height;
    }
    const context = state.context || (state.context = canvas.getContext("2d", { willReadFrequently: true }));
    context.drawImage(video, 0, 0, width, height);
    new Uint8Array(wasmMemory.buffer, at, width * height * 4).set(context.getImageData(0, 0, width, height).data);
    return 1;
});
// clang-format on

}  // namespace

WebVideoPlayer::WebVideoPlayer() = default;

WebVideoPlayer::~WebVideoPlayer() {
    Unload();
}

void WebVideoPlayer::Load(std::string_view url) {
    // The script reads a zero-terminated string, which a view need not be, so the owned copy is
    // what gets passed on.
    url_ = std::string(url);
    playing_ = false;
    loaded_ = true;
    is_ready_ = false;
    shown_first_ = false;
    failed_ = false;
    // Zero means no picture yet: CurrentFrame stays empty until Pump has copied one from the new
    // element.
    serial_ = 0;
    // Loop and sound chosen before a Load reach the element here, since their setters talk only to
    // a loaded one.
    lumora_video_load(url_.c_str(), loop_ == LoopMode::Loop ? 1 : 0,
                      sound_ == VideoSound::Muted ? 1 : 0);
}

void WebVideoPlayer::Play() {
    // A failed video refuses to play until another Load clears failed_.
    if (!loaded_ || failed_)
        return;
    playing_ = true;
    lumora_video_play();
}

void WebVideoPlayer::Pause() {
    playing_ = false;
    if (loaded_)
        lumora_video_pause(0);
}

// Only the element is rewound. The pixels and serial_ stay, so CurrentFrame gives the last copied
// picture until Pump copies again after a Play.
void WebVideoPlayer::Stop() {
    playing_ = false;
    if (loaded_)
        lumora_video_pause(1);
}

// Loop, sound and render target are kept for the next Load. Calling it twice is harmless, as
// loaded_ guards the script call.
void WebVideoPlayer::Unload() {
    if (loaded_)
        lumora_video_unload();
    loaded_ = false;
    playing_ = false;
    is_ready_ = false;
    shown_first_ = false;
    url_.clear();
    rgba_ = {};
    frame_width_ = 0;
    frame_height_ = 0;
    // CurrentFrame tests serial_ alone, so it has to return to zero together with the emptied
    // buffer.
    serial_ = 0;
}

void WebVideoPlayer::SetLoop(LoopMode mode) {
    loop_ = mode;
    // The script call sets both options at once, so each setter also sends the other's current
    // value.
    if (loaded_)
        lumora_video_options(loop_ == LoopMode::Loop ? 1 : 0, sound_ == VideoSound::Muted ? 1 : 0);
}

void WebVideoPlayer::SetSound(VideoSound sound) {
    sound_ = sound;
    if (loaded_)
        lumora_video_options(loop_ == LoopMode::Loop ? 1 : 0, sound_ == VideoSound::Muted ? 1 : 0);
}

// Puts the texture size back to the video's own; before Ready that size is unknown and nothing
// changes.
void WebVideoPlayer::ResizeTexture() {
    if (is_ready_)
        texture_ = {video_width_, video_height_};
}

VideoFrame WebVideoPlayer::CurrentFrame() const {
    if (serial_ == 0)
        return {};
    // Passes the address of rgba_, whose pixels the next copying Pump overwrites. A row is packed:
    // 640 pixels take 2560 bytes.
    return {rgba_.data(), frame_width_, frame_height_, frame_width_ * 4, serial_};
}

void WebVideoPlayer::Pump() {
    if (!loaded_ || failed_)
        return;
    // Reading clears every bit but kReady, so it is done once per Pump and the value kept for all
    // the checks below.
    const int state = lumora_video_state();
    if (state & kFailed) {
        // Later Pumps return at the top because of this flag, so the error is logged once per
        // Load.
        failed_ = true;
        playing_ = false;
        char reason[256] = {};
        lumora_video_error(reason, static_cast<int>(sizeof reason));
        engine::LogError("Video cannot be played: " + url_ + ": " + reason);
        return;
    }
    if (!is_ready_) {
        if (state & kReady) {
            // Sizes and is_ready_ are set before the event goes out, so a listener already finds
            // the right Texture() and may call Play.
            video_width_ = lumora_video_width();
            video_height_ = lumora_video_height();
            texture_ = {video_width_, video_height_};
            is_ready_ = true;
            ready_.Raise();
        }
        return;
    }
    if (!playing_)
        return;
    if (video_width_ > 0 && video_height_ > 0) {
        // The script writes width * height * 4 bytes straight into wasm memory, so the buffer must
        // fit before the copy: 640 x 360 needs 921600.
        if (frame_width_ != video_width_ || frame_height_ != video_height_) {
            frame_width_ = video_width_;
            frame_height_ = video_height_;
            rgba_.assign(static_cast<std::size_t>(frame_width_) *
                             static_cast<std::size_t>(frame_height_) * 4,
                         0);
        }
        // The answer is 1 only when the element's time has changed, so serial_ counts new
        // pictures. A restart noticed in this copy sets kWrapped after the bits were read, and is
        // therefore seen by the next Pump.
        if (lumora_video_copy(rgba_.data(), frame_width_, frame_height_))
            ++serial_;
    }
    if (!shown_first_) {
        if (serial_ > 0) {
            shown_first_ = true;
            first_frame_.Raise();
        }
        return;
    }
    // Checked after the copy, so the closing picture can still be taken before playing_ turns
    // false and copying stops.
    if ((state & kEnded) && loop_ == LoopMode::Once) {
        playing_ = false;
        ended_.Raise();
    } else if ((state & kWrapped) && loop_ == LoopMode::Loop) {
        ended_.Raise();
    }
}

}  // namespace platform

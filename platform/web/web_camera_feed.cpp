#include "platform/web/web_camera_feed.h"

#include <emscripten/emscripten.h>

#include <opencv2/imgproc.hpp>

#include "engine/log.h"

namespace platform {
namespace {

WebCameraFeed* g_feed = nullptr;  // the page's camera answers this feed

enum CameraFailure { kOther = 0, kRefused = 1, kNoCamera = 2, kNoCameraApi = 3 };

// Asks for the stream; each new picture is drawn once and copied into the feed's buffer. The
// stream is kept on the module (lumoraCamera) so a close can stop its tracks.
// clang-format off
EM_JS(void, lumora_camera_start, (int width, int height, int rear), {
    const camera = Module.lumoraCamera || (Module.lumoraCamera = {});
    camera.wanted = true;
    if (camera.stream || camera.asking) return;
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
        setTimeout(() => Module._lumora_camera_failed(3), 0);
        return;
    }
    camera.asking = true;
    const constraints = { audio: false, video: {
        facingMode: { ideal: rear ? "environment" : "user" },
        width: { ideal: width }, height: { ideal: height } } };
    navigator.mediaDevices.getUserMedia(constraints).then((stream) => {
        camera.asking = false;
        if (!camera.wanted) {
            stream.getTracks().forEach((track) => track.stop());
            return;
        }
        const video = camera.video || (camera.video = document.createElement("video"));
        video.muted = true;
        video.playsInline = true;
        video.setAttribute("playsinline", "");
        // In the document (tiny, see-through): some browsers do not present a video that is not.
        video.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;pointer-events:none";
        if (!video.parentNode) document.body.appendChild(video);
        video.srcObject = stream;
        camera.stream = stream;
        video.play().catch(() => {});
        const canvas = camera.canvas || (camera.canvas = document.createElement("canvas"));
        const context = canvas.getContext("2d", { willReadFrequently: true });
        let lastTime = -1;
        const copy = () => {
            if (camera.stream !== stream) return;
            const w = video.videoWidth;
            const h = video.videoHeight;
            if (w > 0 && h > 0 && video.currentTime !== lastTime) {
                lastTime = video.currentTime;
                if (canvas.width !== w || canvas.height !== h) {
                    canvas.width = w;
                    canvas.height = h;
                }
                context.drawImage(video, 0, 0, w, h);
                const pixels = context.getImageData(0, 0, w, h).data;
                const at = Module._lumora_camera_buffer(w, h);
                if (at) {
                    new Uint8Array(wasmMemory.buffer, at, w * h * 4).set(pixels);
                    Module._lumora_camera_delivered(w, h);
                }
            }
            next();
        };
        const next = () => {
            if (video.requestVideoFrameCallback) video.requestVideoFrameCallback(copy);
            else requestAnimationFrame(copy);
        };
        next();
    }, (error) => {
        camera.asking = false;
        console.warn("camera: " + error.name + ": " + error.message);
        const code = error.name === "NotAllowedError" || error.name === "SecurityError" ? 1
                   : error.name === "NotFoundError" || error.name === "OverconstrainedError" ? 2 : 0;
        Module._lumora_camera_failed(code);
    });
});
// clang-format on

// clang-format off
// A notice across the lower part of the screen, above the app's canvas; "" takes it away.
EM_JS(void, lumora_camera_notice, (const char* text), {
    const message = UTF8ToString(text);
    let notice = document.getElementById("camera-notice");
    if (!message) {
        if (notice) notice.remove();
        return;
    }
    if (!notice) {
        notice = document.createElement("div");
        notice.id = "camera-notice";
        notice.setAttribute("role", "alert");
        notice.style.cssText = "position:fixed;left:8%;right:8%;bottom:22%;padding:14px 16px;" +
            "border-radius:12px;background:rgba(0,0,0,0.78);color:#fff;font:16px sans-serif;" +
            "text-align:center;pointer-events:none";
        document.body.appendChild(notice);
    }
    notice.textContent = message;
});

EM_JS(void, lumora_camera_stop, (), {
    const camera = Module.lumoraCamera;
    if (!camera) return;
    camera.wanted = false;
    if (camera.stream) camera.stream.getTracks().forEach((track) => track.stop());
    camera.stream = null;
    if (camera.video) camera.video.srcObject = null;
});
// clang-format on

}  // namespace

WebCameraFeed::WebCameraFeed(Wanted wanted) : wanted_(wanted) {
    g_feed = this;
}

WebCameraFeed::~WebCameraFeed() {
    Close();
    if (g_feed == this)
        g_feed = nullptr;
}

bool WebCameraFeed::Open(std::string& /*error*/) {
    // The reader's answer comes later: a refusal arrives through Failed().
    open_ = true;
    lumora_camera_start(wanted_.width, wanted_.height, wanted_.rear ? 1 : 0);
    return true;
}

void WebCameraFeed::Close() {
    if (!open_)
        return;
    open_ = false;
    fresh_ = false;
    if (failed_)
        lumora_camera_notice("");
    failed_ = false;
    lumora_camera_stop();
}

std::optional<CameraFrame> WebCameraFeed::Read() {
    CameraFrame frame;
    if (!open_ || failed_ || failed_ || !fresh_)
        return frame;  // nothing new: an empty frame, skipped
    fresh_ = false;
    ++read_;
    const cv::Mat rgba(height_, width_, CV_8UC4, rgba_.data());
    frame.width = width_;
    frame.height = height_;
    frame.grey.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    frame.rgb.resize(frame.grey.size() * 3);
    cv::Mat grey(height_, width_, CV_8U, frame.grey.data());
    cv::Mat rgb(height_, width_, CV_8UC3, frame.rgb.data());
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    return frame;
}

std::uint8_t* WebCameraFeed::FrameBuffer(int width, int height) {
    if (!open_ || failed_ || failed_ || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    rgba_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    return rgba_.data();
}

void WebCameraFeed::Delivered(int width, int height) {
    if (!open_ || failed_ ||
        rgba_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return;
    width_ = width;
    height_ = height;
    if (fresh_)
        ++dropped_;
    fresh_ = true;
    ++delivered_;
}

void WebCameraFeed::Failed(const std::string& why, const std::string& notice) {
    if (!open_ || failed_)
        return;
    engine::LogWarning("AR camera: " + why);
    // Kept open, picture-less, until the scanner turns the camera off: the notice goes then,
    // and the next time it comes on the browser is asked again.
    failed_ = true;
    fresh_ = false;
    lumora_camera_notice(notice.c_str());
}

}  // namespace platform

extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint8_t* lumora_camera_buffer(int width, int height) {
    return platform::g_feed ? platform::g_feed->FrameBuffer(width, height) : nullptr;
}

EMSCRIPTEN_KEEPALIVE void lumora_camera_delivered(int width, int height) {
    if (platform::g_feed)
        platform::g_feed->Delivered(width, height);
}

EMSCRIPTEN_KEEPALIVE void lumora_camera_failed(int code) {
    if (!platform::g_feed)
        return;
    switch (code) {
        case platform::kRefused:
            platform::g_feed->Failed("the reader did not allow the camera",
                                     "Lumora may not use the camera. Allow the camera for this "
                                     "page in your browser to scan your pages.");
            break;
        case platform::kNoCamera:
            platform::g_feed->Failed("this device has no camera the page may use",
                                     "No camera found. Connect a camera to scan your pages.");
            break;
        case platform::kNoCameraApi:
            platform::g_feed->Failed("this page cannot use the camera (it needs https)",
                                     "The camera needs a secure page: open Lumora by its https "
                                     "address to scan your pages.");
            break;
        default:
            platform::g_feed->Failed("the browser could not start the camera",
                                     "The camera could not be opened. Check that no other app "
                                     "is using it.");
            break;
    }
}

}  // extern "C"

#include "platform/web/web_camera_feed.h"

#include <emscripten/emscripten.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <utility>

#include "engine/log.h"

namespace platform {
namespace {

WebCameraFeed* g_feed = nullptr;  // the page's camera answers this feed

// Video-range luma (16 black, 235 white) to full range.
const cv::Mat& VideoRangeToFull() {
    static const cv::Mat table = [] {
        cv::Mat lut(1, 256, CV_8U);
        for (int y = 0; y < 256; ++y)
            lut.at<std::uint8_t>(y) = cv::saturate_cast<std::uint8_t>((y - 16) * 255.0 / 219.0);
        return lut;
    }();
    return table;
}

enum CameraFailure { kOther = 0, kRefused = 1, kNoCamera = 2, kNoCameraApi = 3 };

// Asks for the stream and copies each new picture into the feed's buffer: the <video>
// element's pictures drawn into a canvas as each is presented, or, when the page asks for them,
// the VideoFrames of a MediaStreamTrackProcessor in their own 4:2:0 planes (a picture of
// another layout is drawn into the canvas instead). The stream is kept on the module (lumoraCamera)
// so a close can stop its tracks. Layout codes are WebCameraFeed::Layout's.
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
    const canvas = camera.canvas || (camera.canvas = document.createElement("canvas"));
    const context = canvas.getContext("2d", { willReadFrequently: true });
    // A picture (a <video> or a VideoFrame) drawn, read back as RGBA and handed over.
    const drawn = (source, w, h) => {
        if (canvas.width !== w || canvas.height !== h) {
            canvas.width = w;
            canvas.height = h;
        }
        context.drawImage(source, 0, 0, w, h);
        const pixels = context.getImageData(0, 0, w, h).data;
        const at = Module._lumora_camera_buffer(w, h, 0);
        if (!at) return;
        new Uint8Array(wasmMemory.buffer, at, w * h * 4).set(pixels);
        Module._lumora_camera_delivered(w, h, 0, 1);
    };
    const layouts = { I420: 1, NV12: 2 };
    // Copies one VideoFrame; resolves once it has landed (or was passed over).
    const copied = async (frame) => {
        const w = frame.visibleRect ? frame.visibleRect.width : frame.displayWidth;
        const h = frame.visibleRect ? frame.visibleRect.height : frame.displayHeight;
        const layout = layouts[frame.format] || 0;
        if (!layout || (w % 2) || (h % 2)) return drawn(frame, w, h);
        const at = Module._lumora_camera_buffer(w, h, layout);
        if (!at) return;
        const luma = w * h;
        const chroma = (w / 2) * (h / 2);
        const planes = layout === 1
            ? [{ offset: 0, stride: w }, { offset: luma, stride: w / 2 }, { offset: luma + chroma, stride: w / 2 }]
            : [{ offset: 0, stride: w }, { offset: luma, stride: w }];
        await frame.copyTo(new Uint8Array(wasmMemory.buffer, at, luma + 2 * chroma), { layout: planes });
        const full = frame.colorSpace && frame.colorSpace.fullRange ? 1 : 0;
        Module._lumora_camera_delivered(w, h, layout, full);
    };
    const fromFrames = async (stream) => {
        const processor = new MediaStreamTrackProcessor({ track: stream.getVideoTracks()[0] });
        const reader = processor.readable.getReader();
        camera.reader = reader;
        while (camera.stream === stream) {
            const { value: frame, done } = await reader.read();
            if (done) break;
            try {
                if (camera.stream === stream) await copied(frame);
            } catch (error) {
                console.warn("camera: " + error.name + ": " + error.message);
            } finally {
                frame.close();
            }
        }
        reader.cancel().catch(() => {});
    };
    const fromVideo = (stream) => {
        const video = camera.video || (camera.video = document.createElement("video"));
        video.muted = true;
        video.playsInline = true;
        video.setAttribute("playsinline", "");
        // In the document (tiny, see-through): some browsers do not present a video that is not.
        video.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;pointer-events:none";
        if (!video.parentNode) document.body.appendChild(video);
        video.srcObject = stream;
        video.play().catch(() => {});
        let lastTime = -1;
        const copy = () => {
            if (camera.stream !== stream) return;
            const w = video.videoWidth;
            const h = video.videoHeight;
            if (w > 0 && h > 0 && video.currentTime !== lastTime) {
                lastTime = video.currentTime;
                drawn(video, w, h);
            }
            next();
        };
        const next = () => {
            if (video.requestVideoFrameCallback) video.requestVideoFrameCallback(copy);
            else requestAnimationFrame(copy);
        };
        next();
    };
    navigator.mediaDevices.getUserMedia(constraints).then((stream) => {
        camera.asking = false;
        if (!camera.wanted) {
            stream.getTracks().forEach((track) => track.stop());
            return;
        }
        camera.stream = stream;
        // The VideoFrames only when asked for (lumoraCameraFrames): in Chromium the <video>'s
        // pictures, drawn as each is presented, reach the tracker more often a second.
        if (typeof MediaStreamTrackProcessor === "function" && globalThis.lumoraCameraFrames === true) fromFrames(stream);
        else fromVideo(stream);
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

std::size_t WebCameraFeed::LayoutBytes(Layout layout, int width, int height) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return 0;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    switch (layout) {
        case Layout::Rgba:
        case Layout::Bgra:
            return pixels * 4;
        case Layout::I420:
        case Layout::Nv12:
            return width % 2 == 0 && height % 2 == 0 ? pixels + pixels / 2 : 0;
    }
    return 0;
}

std::optional<CameraFrame> WebCameraFeed::Read() {
    CameraFrame frame;
    if (!open_ || failed_ || !fresh_)
        return frame;  // nothing new: an empty frame, skipped
    fresh_ = false;
    ++read_;
    const int width = latest_.width;
    const int height = latest_.height;
    frame.width = width;
    frame.height = height;
    frame.grey.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    frame.rgb.resize(frame.grey.size() * 3);
    cv::Mat grey(height, width, CV_8U, frame.grey.data());
    cv::Mat rgb(height, width, CV_8UC3, frame.rgb.data());
    std::uint8_t* bytes = latest_.bytes.data();
    switch (latest_.layout) {
        case Layout::Rgba:
        case Layout::Bgra: {
            const cv::Mat four(height, width, CV_8UC4, bytes);
            const bool bgra = latest_.layout == Layout::Bgra;
            cv::cvtColor(four, grey, bgra ? cv::COLOR_BGRA2GRAY : cv::COLOR_RGBA2GRAY);
            cv::cvtColor(four, rgb, bgra ? cv::COLOR_BGRA2RGB : cv::COLOR_RGBA2RGB);
            break;
        }
        case Layout::I420:
        case Layout::Nv12: {
            const cv::Mat planes(height + height / 2, width, CV_8U, bytes);
            cv::cvtColor(
                planes, rgb,
                latest_.layout == Layout::I420 ? cv::COLOR_YUV2RGB_I420 : cv::COLOR_YUV2RGB_NV12);
            // The luma plane is the grey picture; video range (16-235) is stretched to the
            // 0-255 a grey conversion of RGB gives, so the tracker sees the same contrast.
            const cv::Mat luma(height, width, CV_8U, bytes);
            if (latest_.full_range)
                luma.copyTo(grey);
            else
                cv::LUT(luma, VideoRangeToFull(), grey);
            break;
        }
    }
    return frame;
}

std::uint8_t* WebCameraFeed::FrameBuffer(int width, int height, Layout layout) {
    const std::size_t bytes = LayoutBytes(layout, width, height);
    if (!open_ || failed_ || bytes == 0)
        return nullptr;
    landing_.bytes.resize(bytes);
    return landing_.bytes.data();
}

void WebCameraFeed::Delivered(int width, int height, Layout layout, bool full_range) {
    const std::size_t bytes = LayoutBytes(layout, width, height);
    if (!open_ || failed_ || bytes == 0 || landing_.bytes.size() != bytes)
        return;
    landing_.width = width;
    landing_.height = height;
    landing_.layout = layout;
    landing_.full_range = full_range;
    std::swap(landing_, latest_);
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

namespace {

std::optional<platform::WebCameraFeed::Layout> LayoutOf(int code) {
    using Layout = platform::WebCameraFeed::Layout;
    for (const Layout layout : {Layout::Rgba, Layout::I420, Layout::Nv12, Layout::Bgra}) {
        if (static_cast<int>(layout) == code)
            return layout;
    }
    return std::nullopt;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint8_t* lumora_camera_buffer(int width, int height, int layout) {
    const auto known = LayoutOf(layout);
    return platform::g_feed && known ? platform::g_feed->FrameBuffer(width, height, *known)
                                     : nullptr;
}

EMSCRIPTEN_KEEPALIVE void lumora_camera_delivered(int width, int height, int layout,
                                                  int full_range) {
    const auto known = LayoutOf(layout);
    if (platform::g_feed && known)
        platform::g_feed->Delivered(width, height, *known, full_range != 0);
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

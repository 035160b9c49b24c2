// The reader's app in a browser: one wasm module started by index.html. The page passes the
// tenant's settings (a JSON object, built in by the content server that serves /app/) as the
// first argument; the app draws into the page's canvas with WebGL 2 every animation frame and
// takes the canvas's touches as the reader's fingers (and a mouse as the desktop window takes
// it); a tap off the interface meets the floor markerless placement looks for.
//
// The data folder (settings' data_dir) is kept in the page's IndexedDB
// (platform/web/web_storage.h): the app starts once the last visit's data is back in it.
//
// The page reads these back: `lumora_frames_drawn()` (frames drawn so far),
// `lumora_camera_frames()` (camera pictures the tracker has read), `lumora_camera_stats()`
// (the camera's counts and the tracker's time per picture, JSON) and
// `lumora_describe_screen()` (the shown controls and texts, as JSON, for tests).

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/desktop/desktop_floor.h"
#include "app/desktop/ui_pointer.h"
#include "app/desktop/window_input.h"
#include "app/live_screen.h"
#include "app/web/touch_input.h"
#include "app/web/web_world.h"
#include "engine/log.h"
#include "platform/web/web_storage.h"
#include "render/player_frames.h"
#include "render/scene_renderer.h"

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr double kPersistEvery = 1.0;  // seconds of the page's time

class WebSession {
  public:
    explicit WebSession(platform::Settings settings)
        : world_(std::move(settings)),
          input_(world_.runtime.scenes(), world_.runtime.input()),
          touch_(world_.runtime.scenes(), world_.runtime.input()),
          floor_(world_.runtime.scenes(), world_.device.ground_plane,
                 world_.settings.FloorHeight()),
          screen_(
              world_.camera_picture, &world_.tracker,
              [this] { return video_frames_.Current(world_.video, world_.video.RenderTarget()); },
              app::kCameraVerticalFov),
          inputs_(screen_.Inputs()) {}

    void Start() {
        // A tap off the interface meets the floor markerless placement looks for.
        input_.onOpenTap = [this](glm::vec2 point) { floor_.Tap(point, CanvasSize()); };
        touch_.onOpenTap = input_.onOpenTap;
        world_.Start();
        last_ = emscripten_get_now() / 1000.0;
    }

    void Frame() {
        const glm::ivec2 size = CanvasSize();
        world_.SetScreen(size.x, size.y);
        std::vector<app::WindowEvent> events;
        events.swap(events_);
        std::vector<app::BrowserTouch> touches;
        touches.swap(touches_);
        const double now = emscripten_get_now() / 1000.0;
        input_.Feed(events, size);
        touch_.Feed(touches, size, now);
        floor_.Update(size);
        world_.Frame(now - last_);
        last_ = now;
        if (now - persisted_at_ >= kPersistEvery) {
            platform::WebStorage::Persist();
            persisted_at_ = now;
        }
        if (size.x > 0 && size.y > 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, size.x, size.y);
            renderer_.Draw(world_.runtime.scenes(), size, inputs_);
            ++frames_drawn_;
        }
    }

    void Queue(app::WindowEvent event) { events_.push_back(event); }
    void Queue(app::BrowserTouch touch) { touches_.push_back(touch); }
    int FramesDrawn() const { return frames_drawn_; }
    int CameraFrames() const {
        return world_.camera_picture ? static_cast<int>(world_.camera_picture->serial) : 0;
    }

    std::string CameraStats() const {
        const platform::WebCameraFeed* camera = world_.camera;
        const nlohmann::json stats = {{"delivered", camera ? camera->DeliveredCount() : 0},
                                      {"read", camera ? camera->ReadCount() : 0},
                                      {"dropped", camera ? camera->DroppedCount() : 0},
                                      {"tracker_ms", world_.camera_timing.tracker_ms},
                                      {"read_ms", world_.camera_timing.read_ms}};
        return stats.dump();
    }

    std::string DescribeScreen() {
        return app::DescribeShown(world_.runtime.scenes(), glm::vec2(CanvasSize())).dump();
    }

  private:
    static glm::ivec2 CanvasSize() {
        int width = 0;
        int height = 0;
        emscripten_get_canvas_element_size(kCanvas, &width, &height);
        return {width, height};
    }

    app::WebWorld world_;
    app::WindowInput input_;
    app::TouchInput touch_;
    app::DesktopFloor floor_;
    render::SceneRenderer renderer_;
    render::PlayerFrames video_frames_;
    app::LiveScreen screen_;
    render::SceneInputs inputs_;
    std::vector<app::WindowEvent> events_;
    std::vector<app::BrowserTouch> touches_;
    double last_ = 0;
    double persisted_at_ = 0;
    int frames_drawn_ = 0;
};

std::unique_ptr<WebSession> g_session;
platform::Settings g_settings;

void RunFrame() {
    g_session->Frame();
}

// Canvas pixels of an event, from the canvas's lower-left corner as the interface takes them:
// CSS pixels (from the top-left) times the canvas's own scale.
glm::vec2 CanvasPoint(double css_x, double css_y) {
    double css_width = 0;
    double css_height = 0;
    emscripten_get_element_css_size(kCanvas, &css_width, &css_height);
    int width = 0;
    int height = 0;
    emscripten_get_canvas_element_size(kCanvas, &width, &height);
    if (css_width <= 0 || css_height <= 0)
        return {0.0f, 0.0f};
    return {static_cast<float>(css_x * width / css_width),
            static_cast<float>(height - css_y * height / css_height)};
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void* /*user*/) {
    app::WindowEvent out;
    out.kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? app::WindowEvent::Kind::PointerDown
               : type == EMSCRIPTEN_EVENT_MOUSEUP ? app::WindowEvent::Kind::PointerUp
                                                  : app::WindowEvent::Kind::PointerMove;
    out.button = event->button == 2 ? 1 : 0;
    out.position = CanvasPoint(event->targetX, event->targetY);
    g_session->Queue(out);
    return EM_TRUE;
}

// Every finger reaches the app (app/web/touch_input.h); the page keeps the browser from
// scrolling or zooming under them.
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void* /*user*/) {
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (!touch.isChanged)
            continue;
        app::BrowserTouch out;
        out.kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? app::BrowserTouch::Kind::Start
                   : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? app::BrowserTouch::Kind::Move
                   : type == EMSCRIPTEN_EVENT_TOUCHEND  ? app::BrowserTouch::Kind::End
                                                        : app::BrowserTouch::Kind::Cancel;
        out.identifier = touch.identifier;
        out.position = CanvasPoint(touch.targetX, touch.targetY);
        g_session->Queue(out);
    }
    return EM_TRUE;
}

// A phone switching to another app hides the page: what the app stored is kept now.
EM_BOOL OnVisibility(int /*type*/, const EmscriptenVisibilityChangeEvent* event, void* /*user*/) {
    if (event->hidden)
        platform::WebStorage::Persist();
    return EM_FALSE;
}

bool MakeGlContext() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.antialias = EM_TRUE;
    attributes.preserveDrawingBuffer = EM_TRUE;  // screenshots read what was drawn
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(kCanvas, &attributes);
    return context > 0 &&
           emscripten_webgl_make_context_current(context) == EMSCRIPTEN_RESULT_SUCCESS;
}

void StartSession() {
    g_session = std::make_unique<WebSession>(g_settings);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    g_session->Start();
    emscripten_set_main_loop(RunFrame, 0, EM_FALSE);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int lumora_frames_drawn() {
    return g_session ? g_session->FramesDrawn() : 0;
}

// The camera's counts and the tracker's time per picture, as JSON:
// {"delivered":N,"read":N,"dropped":N,"tracker_ms":[...],"read_ms":[...]}.
EMSCRIPTEN_KEEPALIVE const char* lumora_camera_stats() {
    static std::string described;
    described = g_session ? g_session->CameraStats() : "{}";
    return described.c_str();
}

EMSCRIPTEN_KEEPALIVE int lumora_camera_frames() {
    return g_session ? g_session->CameraFrames() : 0;
}

EMSCRIPTEN_KEEPALIVE const char* lumora_describe_screen() {
    static std::string described;
    described = g_session ? g_session->DescribeScreen() : "{}";
    return described.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    // The app's log is the page's console: info lines as logs, the rest as warnings.
    engine::AddLogSink([](const engine::LogLine& line) {
        static constexpr const char* kLevels[] = {"", "warning: ", "error: "};
        std::FILE* out = line.level == engine::LogLevel::Info ? stdout : stderr;
        std::fprintf(out, "%s%s\n", kLevels[static_cast<int>(line.level)], line.text.c_str());
    });
    platform::Settings settings;
    try {
        settings =
            argc > 1 ? platform::Settings::FromJsonText(argv[1]) : platform::Settings::Defaults();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumora: settings: %s\n", error.what());
        return 2;
    }
    if (!MakeGlContext()) {
        std::fprintf(stderr, "lumora: this browser gives no WebGL 2\n");
        return 2;
    }
    g_settings = std::move(settings);
    platform::WebStorage::Open(g_settings.DataDir().string(), StartSession);
    return 0;
}

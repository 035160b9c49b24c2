#pragma once
// `lumora app [--settings FILE] [--camera SOURCE]`: the reader's app in a window, at real time.
// The real web client, connectivity probe, video player (FFmpeg), vision tracker on the camera
// source, system browser and URL opener, the desktop push service, and sound through SDL's
// audio output (the videos' sound, the sound effects from the demo folder's "sounds"; silent
// without a device); the rest of the phone simulated (app/desktop/desktop_devices.h). The desk
// is a phone of its own: its id is made on the first start and kept in the data folder. Without
// settings, the demo tenant's content server runs in-process on loopback (as `lumora demo` does)
// and the app talks to it.
//
// Camera sources as platform/host/host_camera_feeds.h names them; by default the first webcam
// ("v4l2:/dev/video0"). Without one the app still runs: stderr says "no camera found; start
// with --camera file:PATH", and the scanner's view says, in the reader's words, to connect one.
//
// Debug flags for tests: --screenshots DIR (each SIGUSR1 writes the next frame to
// DIR/shot-N.png, with DIR/shot-N.json listing the shown controls and where they are, see
// app/desktop/ui_pointer.h), --quit-after SECONDS (quits as the window's closing does).
//
// Exit status: 0 after the reader closed the window (or the app quit), 2 for a usage or
// settings error or when no window can be opened.

#include <ostream>
#include <string>
#include <vector>

namespace app {

struct AppOptions {
    std::string settings_file{};  // "" = the embedded demo tenant
    std::string camera{};         // "" = the settings' camera, else the first webcam
    std::string screenshots_dir{};
    double quit_after = 0.0;  // seconds; 0 = until the window is closed
    bool verbose = false;     // the terminal shows every log line, not only warnings and errors
};

int AppCommand(const AppOptions& options, std::ostream& err);

}  // namespace app

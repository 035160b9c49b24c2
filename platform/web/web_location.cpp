/*
 * Feeds the browser's geolocation watch into a small state machine that the app polls. Start()
 * moves Stopped to Initializing and sets up the watch; its callbacks come back through the
 * exported C functions and g_location to Fixed() or Failed().
 */
#include "platform/web/web_location.h"

#include <emscripten/emscripten.h>

#include <string>

#include "engine/log.h"

namespace platform {
namespace {

WebLocation* g_location = nullptr;  // the page's geolocation answers this service

// clang-format off
EM_JS(void, lumora_location_watch, (), {
    const location = Module.lumoraLocation || (Module.lumoraLocation = {});
    if (location.watch !== undefined) return;
    if (!navigator.geolocation) {
        // Null, unlike undefined, marks a watch that was asked for but cannot exist, so a repeated
        // call returns early.
        location.watch = null;
        // Deferred so that the failure arrives after Start() has returned, as a real callback's
        // would.
        setTimeout(() => Module._lumora_location_failed(0), 0);
        return;
    }
    location.watch = navigator.geolocation.watchPosition(
        (position) => Module._lumora_location_fixed(position.coords.latitude, position.coords.longitude),
        (error) => Module._lumora_location_failed(error.code),
        { enableHighAccuracy: false, maximumAge: 60000, timeout: 30000 });
});

// Deleting the field makes it undefined again, which lets a later call set up a new watch.
EM_JS(void, lumora_location_stop, (), {
    const location = Module.lumoraLocation;
    if (location && location.watch !== undefined && location.watch !== null)
        navigator.geolocation.clearWatch(location.watch);
    if (location) delete location.watch;
});
// clang-format on

}  // namespace

WebLocation::WebLocation() {
    g_location = this;
}

WebLocation::~WebLocation() {
    // A service that a newer one has replaced must leave the newer one's watch alone.
    if (g_location == this) {
        lumora_location_stop();
        g_location = nullptr;
    }
}

// Works from Stopped only, so calling it again after a failure does not ask again.
void WebLocation::Start() {
    if (status_ != LocationStatus::Stopped)
        return;
    // Set before the watch starts, because Failed() ignores calls in any other state.
    status_ = LocationStatus::Initializing;
    lumora_location_watch();
}

// Accepted after a failure too: a late fix turns Failed into Running.
void WebLocation::Fixed(double latitude, double longitude) {
    if (status_ == LocationStatus::Stopped)
        return;
    // Narrowing to float costs little: at 150 degrees its steps are 1/65536 degree, under two
    // metres.
    reading_ = {static_cast<float>(latitude), static_cast<float>(longitude)};
    status_ = LocationStatus::Running;
}

void WebLocation::Failed(int code) {
    if (status_ != LocationStatus::Initializing)
        return;  // a fix came first: it stands
    // The browser's codes: 1 refused, 2 unavailable, 3 timed out; 0 no geolocation at all.
    const char* why = code == 1   ? "the reader did not allow it"
                      : code == 2 ? "the device could not tell"
                      : code == 3 ? "no fix in time"
                                  : "this browser gives none (it needs https)";
    engine::LogWarning(std::string("Location: ") + why);
    status_ = LocationStatus::Failed;
}

}  // namespace platform

extern "C" {

EMSCRIPTEN_KEEPALIVE void lumora_location_fixed(double latitude, double longitude) {
    if (platform::g_location)
        platform::g_location->Fixed(latitude, longitude);
}

EMSCRIPTEN_KEEPALIVE void lumora_location_failed(int code) {
    if (platform::g_location)
        platform::g_location->Failed(code);
}

}  // extern "C"

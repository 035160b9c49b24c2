#pragma once
// The markerless scene on the simulated phone: the app started (its AppManager survives the
// scene change), "GroundPlane" loaded with a catalogue reply, the AR session running.

#include <string>

#include "app/app_statics.h"
#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/runtime.h"
#include "markerless/markerless_handler.h"
#include "markerless/plane_manager.h"
#include "markerless/touch_handler.h"
#include "scanner/app_manager.h"
#include "tests/support/world.h"

namespace markerless_test {

inline std::string CatalogueUrl() {
    return Constant::BASE_URL + Constant::APP_URL +
           "/getMarkerless.php?rebrandID=" + Constant::REBRAND_ID;
}

inline const char* kTwoItems = R"({"list":{"markerless":[
    {"title":"Solar system","assetbundle":"Solar System-2","thumbnail":"https://img.example/solar.png","scale":0.5},
    {"title":"Unicode","assetbundle":"Ünïcode_Model","thumbnail":"https://img.example/u.png","scale":1}]}})";

class GroundPlaneWorld {
  public:
    explicit GroundPlaneWorld(std::string catalogue = kTwoItems, bool plane_tracking = true) {
        app::ResetAppStatics();
        core::SetRandomSource([] { return 0.25; });
        world.device().ground_plane.has_plane_tracker = plane_tracking;
        world.web().Route(CatalogueUrl(), {.status = 200, .body = std::move(catalogue)});
        world.Start();
        world.runtime().scenes().LoadScene("GroundPlane");
        world.Advance(0.1);
    }
    ~GroundPlaneWorld() {
        core::ResetRandomSource();
        app::ResetAppStatics();
    }

    engine::Transform& Content() { return world.Object("MarkerlessHandler.spawnPos").transform(); }
    platform::SimArGroundPlane& ground() { return world.device().ground_plane; }
    // The floor seen under the centre of the screen, then a tap there.
    void SeeFloorAndTap(glm::vec3 at) {
        ground().ShowFloor({at, {}});
        world.Frame();
        ground().TapFloor(platform::Pose{at, {}});
        world.Frame();
    }
    void Touch(int finger, glm::vec2 position, engine::TouchPhase phase, int taps = 1) {
        world.runtime().input().FeedTouch({finger, position, {}, phase, taps});
    }

    test_support::World world;
};

}  // namespace markerless_test

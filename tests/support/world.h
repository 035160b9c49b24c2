#pragma once
// The test world: the app as it runs on the phone (runtime, simulated device, stored
// preferences, the app's scenes) on the virtual clock, with a fresh data folder, a log
// capture and helpers to look at what the reader would see.
//
//   test_support::World world;
//   world.web().Route(url, {.status = 200, .body = reply});
//   world.Start();                                   // "Main" loaded, first frame run
//   world.Advance(1.0);
//   EXPECT_TRUE(world.Shown("panel_Loading"));
//   EXPECT_TRUE(world.log.Contains("OnTrackingFound: page1"));

#include <memory>
#include <string>
#include <string_view>

#include "app/app_world.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "tests/support/tls_test_server.h"

namespace test_support {

class World {
  public:
    // `settings_json`: overrides of the compiled-in settings (a JSON object text).
    explicit World(std::string_view settings_json = "{}");

    void Start() { app->Start(); }
    void Frame() { app->runtime.Frame(); }
    void Advance(double seconds) { app->runtime.Advance(seconds); }

    engine::Runtime& runtime() { return app->runtime; }
    platform::SimDeviceSet& device() { return app->device; }
    platform::SimWeb& web() { return app->device.web; }
    engine::Prefs& prefs() { return app->prefs; }

    // A loaded object by alias ("AppManager.panel_Loading") or unique name; throws naming it
    // when there is none.
    engine::GameObject& Object(std::string_view alias_or_name);
    // Whether that object is active in the hierarchy (what the reader sees).
    bool Shown(std::string_view alias_or_name);
    // Runs the operation bound to a control, as a tap on it would ("VideoPlayManager.BtnUnload").
    void Call(std::string_view operation);

    TempDir data;
    engine::LogCapture log;
    std::unique_ptr<app::AppWorld> app;
};

}  // namespace test_support

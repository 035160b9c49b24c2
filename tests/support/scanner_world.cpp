/*
 * Answers the scanner scene's start-up requests, loads the scene and reads back what the app did.
 * Many of the effect helpers count log lines that equal an expected text; others look at the alert
 * panel, an animator's triggers or the lead controller's record. Panels and animators are looked
 * up in the loaded scenes, so StartScanner or another load of "Main" must come first.
 */
#include "tests/support/scanner_world.h"

#include <stdexcept>

#include "accounts/panel_alert.h"
#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/animator.h"
#include "engine/scene_manager.h"
#include "engine/ui/text.h"
#include "leads/call_in_opt_in_controller.h"

namespace test_support {

// The World base has built the app by now, so web() is usable, and the routes are in place before
// a scene's components can ask for them.
ScannerWorld::ScannerWorld(std::string_view settings_json) : World(settings_json) {
    // What the scanner asks for at start-up, answered quietly: the device database is
    // unchanged, the menus are empty, the app is current.
    web().Route(Constant::CYLINDER_TIMESTAMP, {.status = 200, .body = ""});
    web().Route(Constant::MAINMENU_PATH, {.status = 200, .body = R"({"mainMenu": []})"});
    web().Route(Constant::SIDEMENU_PATH, {.status = 200, .body = R"({"sideMenu": []})"});
    web().RoutePrefix(core::ApiUrl("get-current-version.php"),
                      {.status = 200, .body = R"({"error_code": 200, "version": "2.5"})"});
}

void ScannerWorld::StartScanner() {
    app->runtime.scenes().LoadScene("Main");
    Frame();  // the load applies at this frame's end
    Frame();  // the scene's first frame: Start of its components
}

std::string ScannerWorld::MarkerInfoPrefix(std::string_view marker) {
    // MarkerRequests spells the same path; change both together.
    return Constant::BASE_URL +
           "/AppAPIV6.17/get-marker-info.php?marker_name=" + std::string(marker);
}

void ScannerWorld::RouteMarker(std::string_view marker, std::string body, int status) {
    // The "&" ends the marker's name: without it, a route for "page1" would also match requests
    // for "page10".
    web().RoutePrefix(MarkerInfoPrefix(marker) + "&", {.status = status, .body = std::move(body)});
}

int ScannerWorld::MarkerRequests() const {
    return static_cast<int>(
        app->device.web.RequestsTo(Constant::BASE_URL + "/AppAPIV6.17/get-marker-info.php").size());
}

std::vector<std::string> ScannerWorld::Triggers(std::string_view alias) {
    auto* animator = Object(alias).GetComponent<engine::Animator>();
    // Object already throws for an unknown alias, so an empty result means that the Animator
    // exists and nothing has fired.
    if (!animator)
        throw std::runtime_error("no Animator on '" + std::string(alias) + "'");
    return animator->Triggers();
}

namespace {
int Lines(ScannerWorld& world, const std::string& line) {
    int count = 0;
    // Compares whole lines, since some texts begin alike: with "Unload" and "Unload...Cylinder"
    // both logged, asking for "Unload" gives 1, not 2.
    for (const auto& logged : world.log.Lines())
        count += logged.text == line ? 1 : 0;
    return count;
}
}  // namespace

int FlatVideoGotCount(ScannerWorld& world, std::string_view url) {
    return Lines(world, "SetMarkerInfo\t" + std::string(url));
}
int CylinderVideoGotCount(ScannerWorld& world, std::string_view url) {
    return Lines(world, "SetMarker\t" + std::string(url));
}
// The logged line carries only the URL, so the name plays no part and models requested from one
// URL are counted together.
int ModelRequestedCount(ScannerWorld& world, std::string_view url, std::string_view /*name*/) {
    return Lines(world, "start downloading assetbundle\t" + std::string(url));
}
// 1 when the lead controller holds the record of that marker (armed), else 0.
int LeadArmedCount(ScannerWorld& /*world*/, std::string_view marker) {
    // Without a controller or a record the answer is 0. This reads the present state, so arming
    // the same marker twice still gives 1.
    auto* leads = CallInOptInController::Instance.TryGet();
    return leads && leads->markerInfo && leads->markerInfo->assets_name == marker ? 1 : 0;
}
int AnyContentDispatchedCount(ScannerWorld& world) {
    // The tab keeps "SetMarker" from matching "SetMarkerInfo" lines, which would count a flat
    // video twice.
    return world.log.Count("SetMarkerInfo\t") + world.log.Count("SetMarker\t") +
           world.log.Count("start downloading assetbundle\t");
}
int LostReportedToFlat(ScannerWorld& world) {
    return Lines(world, "OnTrackingLost()");
}
// The cylinder controller's loss is its unload.
int LostReportedToCylinder(ScannerWorld& world) {
    return Lines(world, "Unload...Cylinder");
}
int UnloadedThroughFlatButton(ScannerWorld& world) {
    return Lines(world, "Unload");
}
int UnloadedThroughCylinderButton(ScannerWorld& world) {
    // The same line as in LostReportedToCylinder, so a tracking loss and a button press raise both
    // counts.
    return Lines(world, "Unload...Cylinder");
}
// BtnStop is the flat controller's unload.
int FlatVideoStopped(ScannerWorld& world) {
    // Shares its line with UnloadedThroughFlatButton; the two counts are always equal.
    return Lines(world, "Unload");
}
namespace {
bool AlertShowing(ScannerWorld& world, std::string_view title, std::string_view text, int login) {
    // All conditions must hold together: panel visible, title and text exact, and Login as given.
    // Login is what parts the two callers, 1 for LoginAlertShown and 0 for AlertShown.
    auto& alert = *world.Object("panel_Alert").GetComponent<Panel_Alert>();
    return world.Shown("panel_Alert") && alert.title->text() == title &&
           alert.description->text() == text && alert.Login == login;
}
// Counts the whole history, not the present state: after "show", "hide", "show" the count for
// "show" is 2, so MainMenuOpened tells how often the menu was opened, not whether it is open now.
int TriggerCount(ScannerWorld& world, std::string_view alias, std::string_view name) {
    int fired = 0;
    for (const auto& trigger : world.Triggers(alias))
        fired += trigger == name ? 1 : 0;
    return fired;
}
}  // namespace

bool LoginAlertShown(ScannerWorld& world, std::string_view title, std::string_view text) {
    return AlertShowing(world, title, text, 1);
}
bool AlertShown(ScannerWorld& world, std::string_view title, std::string_view text) {
    return AlertShowing(world, title, text, 0);
}
int MainMenuOpened(ScannerWorld& world) {
    return TriggerCount(world, "MainMenu.MenuAnimation", "show");
}
int IntroScreenShown(ScannerWorld& world) {
    return TriggerCount(world, "Intro.IntroAnimation", "show");
}

}  // namespace test_support

#pragma once
// ScannerWorld: the test world running the app's scanner scene ("Main") with its start-up
// requests answered quietly, and helpers for the marker-info requests and animator triggers.
//
// The effect helpers below are the one place where tests read what a content controller was
// asked to do, from the line that controller logs when it acts.

#include <string>
#include <string_view>

#include "scanner/app_manager.h"
#include "tests/support/world.h"

namespace test_support {

class ScannerWorld : public test_support::World {
  public:
    explicit ScannerWorld(std::string_view settings_json = "{}");
    // Loads the scanner scene and runs its first frame (Start included).
    void StartScanner();

    AppManager& manager() { return *AppManager::Instance; }
    // "https://content.lumora-ar.example//AppAPIV6.17/get-marker-info.php?marker_name=<name>"
    static std::string MarkerInfoPrefix(std::string_view marker);
    // Answers every marker-info request for `marker` with `body`.
    void RouteMarker(std::string_view marker, std::string body, int status = 200);
    // The number of marker-info requests sent so far.
    int MarkerRequests() const;
    // Triggers fired on an object's Animator, oldest first.
    std::vector<std::string> Triggers(std::string_view alias);
};

// --- effects read from the content controllers' log lines ---
int FlatVideoGotCount(ScannerWorld& world, std::string_view url);
int CylinderVideoGotCount(ScannerWorld& world, std::string_view url);
int ModelRequestedCount(ScannerWorld& world, std::string_view url, std::string_view name);
int LeadArmedCount(ScannerWorld& world, std::string_view marker);
int AnyContentDispatchedCount(ScannerWorld& world);
int LostReportedToFlat(ScannerWorld& world);
int LostReportedToCylinder(ScannerWorld& world);
int UnloadedThroughFlatButton(ScannerWorld& world);
int UnloadedThroughCylinderButton(ScannerWorld& world);
int FlatVideoStopped(ScannerWorld& world);  // VideoPlayManager.BtnStop
bool LoginAlertShown(ScannerWorld& world, std::string_view title, std::string_view text);
bool AlertShown(ScannerWorld& world, std::string_view title, std::string_view text);
int MainMenuOpened(ScannerWorld& world);
int IntroScreenShown(ScannerWorld& world);

}  // namespace test_support

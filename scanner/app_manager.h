#pragma once
// AppManager: the scanner's central controller. It holds the current marker's record, asks the
// content server for a found page's info, applies the premium gate, hands the record to the
// content controller for its kind, and drives the scan-line and loading overlays. It also
// starts the app (main menu or intro, register button), moves between the scenes, resets,
// logs out, and stops the flat video when the app is paused or loses focus.
//
// Lives on the "AppManager" object, which survives scene changes. Each load of the scanner
// scene makes a new AppManager, which becomes Instance; an older one stays alive but its
// scene references died with its scene, so it no longer touches anything on pause or focus.
// The subsystems below reach the current one through core/scanner_link.h: they report found
// and lost pages and their content's looks as events it listens to, and fill its FoundTarget.
//
// Touches: its scene references, the content controllers through their Instances
// (VideoPlayManager, CylinderVideoPlayManager, AssetDownloader, Object3DHandler,
// CallInOptInController), Constant (MARKER_NAME, the social lists), the stored preferences
// ("SESSIONID", "SID", "FirstTime"), the web client, the AR tracker and the scene manager.
// Not for: tracker events (tracking/ turns them into the calls below) or drawing content.
//
// Files: app_manager.cpp (creation, first frame, pause and focus), app_manager_pipeline.cpp
// (found, request, gate, dispatch, lost), app_manager_navigation.cpp (scene changes, messages,
// reset, logout, help, main menu, the camera), app_manager_events.cpp (the subsystems'
// reports).

#include <string>
#include <string_view>
#include <vector>

#include "core/scanner_link.h"
#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/subscription.h"
#include "engine/ui/scroll_snap.h"
#include "engine/ui/text.h"
#include "formats/read_result.h"
#include "formats/records.h"

class AppManager : public engine::Component, public FoundTarget {
  public:
    // The AppManager of the scanner scene loaded last.
    static engine::Ref<AppManager> Instance;

    // --- marker pipeline ---

    // A page with this name was found. The caller has set assets_name, isCylinder,
    // isCloudData (and assets_url for image targets) first.
    void OnTrackingFound(std::string trackable);
    // Found event of a device-database target: sets assets_name, isCylinder = value and the
    // page's video URL, then OnTrackingFound.
    void OnTrackingDeviceDBFound(std::string trackable, bool value);
    // Lost event of a device-database target: OnTrackingLost (both arguments unused).
    void OnTrackingDeviceDBLost(std::string trackable, bool value);
    // The current page was lost: the content controller for its kind applies its own rule.
    void OnTrackingLost();
    // Fills Constant's three social lists from a marker reply; the outcome says why it failed.
    ReadOutcome Processjson(std::string_view jsonString);
    // Back to the scanning look, and the current video unloaded.
    void ShowScanningAnimation();
    // Unloads the current video through the cylinder or the flat controller.
    void BtnUnload();

    // --- the scanner's looks, for the content controllers ---

    // The loading overlay off: the content is showing, or nothing is loading any more.
    void HideLoading();
    // The scan line shown again; with Replay its "Show" entrance plays too.
    void ShowScanLine(ScanLineEntrance entrance);

    // --- navigation and life cycle ---

    // Starts the AR tracker's runtime and turns the camera on.
    void InitTracker();
    // Shows title and msg on the alert panel for 2 seconds.
    engine::Routine ShowMsg(std::string title, std::string msg);
    void GoToScanner();        // after 0.3 s: "Main"
    void GoToMarkerless();     // after 0.3 s: "GroundPlane"
    void GoToNotifications();  // camera off; after 0.2 s: "notification" on top
    // Removes the notification list loaded on top (whatever `scene` names; it is only logged).
    void UnloadScene(std::string scene);
    // Reset: reloads the current scene, then "Reset Complete" on the scanner's alert panel.
    void OnRestartButtonClick();
    // Logout: forgets the session ("USERID" stays) and says so.
    void OnLoggingOutClick();
    // The scanner's markerless button: transition overlay, then "GroundPlane" after 1 s.
    void BtnMarkerLess();
    // Opens the intro at its markerless help page.
    void BtnMarkerlessHelpClick();
    void ShowMainMenu();

    // --- state: the FoundTarget fields (markerInfo, assets_url, assets_name, isCylinder,
    // isCloudData, isMarkerLost) ---

    // --- scene references ---
    engine::Ref<engine::GameObject> panel_ScanLine;
    engine::Ref<engine::Animator> panel_ScanLineAnimation;  // "Show", "Hide"
    engine::Ref<engine::GameObject> panel_Loading;
    engine::Ref<engine::GameObject> markerlessBtn;
    engine::Ref<engine::GameObject> panel_Alert;  // carries Panel_Alert
    engine::Ref<engine::ui::Text> txtTitle;
    engine::Ref<engine::ui::Text> txtDiscription;
    engine::Ref<engine::GameObject> BlueOut;
    engine::Ref<engine::Animator> BlueOutAnimation;   // "Show"
    engine::Ref<engine::GameObject> Register_button;  // may be absent
    engine::Ref<engine::GameObject> Register_line;
    engine::Ref<engine::GameObject> _cloudRecoEventHandler;
    engine::Ref<engine::GameObject> IntroObject;          // carries Intro
    engine::Ref<engine::GameObject> MainMenuObject;       // carries MainMenu
    engine::Ref<engine::GameObject> VideoPlayerManager;   // carries VideoPlayManager
    engine::Ref<engine::ui::ScrollSnap> ScrollSnapGroup;  // the intro's page strip

  protected:
    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

  private:
    // Listens to ScannerLink's events; acts on them while it is the one attached.
    void ListenToSubsystems();
    std::vector<engine::Subscription> subsystem_events_;

    // Pipeline.
    engine::Routine GetMarkerInfo(std::string marker);
    void OnMarkerGet();
    engine::Routine DeactivateScanLine();
    bool ContentControllerBusyWithOther(const std::string& trackable) const;
    bool PremiumGateCloses() const;
    void LabelRecordWithFoundTarget();
    void DispatchVideo();
    void DispatchModel();
    void ShowScanningLook();

    // Life cycle.
    void SetCameraEnabled(bool camera_on);
    // BtnStop on the flat video controller of this manager's scene, if that scene still exists.
    void StopFlatVideoIfSceneAlive();

    // Navigation.
    engine::Routine LoadSceneAfter(std::string scene, float seconds);
    engine::Routine LoadNotificationsOnTop();
    engine::Routine UnloadNotificationsNextFrame(std::string scene);
    engine::Routine DestroyCloudTargetThenLoadGroundPlane();
    engine::Routine ShowIntroAfterHelpPage();
    engine::Routine ShowResetCompleteAfterReload(std::string scene);
};

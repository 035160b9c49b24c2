#pragma once
// ScannerLink: how the subsystems below the scanner reach it without naming it. They report
// what happened as events (a page found or lost, their content showing, the scan line or the
// scanning look wanted back, the drawer's notification, reset and logout entries, the intro
// asked for from a menu, the asset cache to be emptied, scanning to resume after the in-app
// browser closed); the scanner's AppManager loaded last listens and acts. They read and fill the
// scanner's record of the page found last (FoundTarget) through Target().
//
// With no scanner loaded, Target() and Report() throw engine::MissingReference, as touching a
// dead scene reference does: the step that reported ends there.
//
//   ScannerLink::Report(ScannerLink::Events().contentShowing);
//   ScannerLink::Target().isCloudData = false;
//
// Not for: the scanner's own scene references, or calls down (the scanner calls the content
// controllers through their Instances).

#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "formats/records.h"
#include "platform/signal.h"

enum class ScanLineEntrance { None, Replay };

// The scanner's record of the page found last.
struct FoundTarget {
    MarkerInfoRef markerInfo = std::make_shared<MarkerInfo>();
    std::string assets_url;   // URL formed for the target found last
    std::string assets_name;  // name of the target found last
    bool isCylinder = false;
    bool isCloudData = false;
    bool isMarkerLost = false;
};

class ScannerLink {
  public:
    struct Signals {
        platform::Signal<std::string> trackingFound{"AppManager.OnTrackingFound"};
        platform::Signal<std::string, bool> deviceTargetFound{"AppManager.OnTrackingDeviceDBFound"};
        platform::Signal<std::string, bool> deviceTargetLost{"AppManager.OnTrackingDeviceDBLost"};
        platform::Signal<> trackingLost{"AppManager.OnTrackingLost"};
        platform::Signal<> contentShowing{"AppManager.HideLoading"};
        platform::Signal<ScanLineEntrance> scanLineWanted{"AppManager.ShowScanLine"};
        platform::Signal<> scanningLookWanted{"AppManager.ShowScanningAnimation"};
        platform::Signal<> notificationsWanted{"AppManager.GoToNotifications"};
        platform::Signal<> resetWanted{"AppManager.OnRestartButtonClick"};
        platform::Signal<> logoutWanted{"AppManager.OnLoggingOutClick"};
        // The intro overlay on this object shown (the menus' "###intro" and help entries).
        platform::Signal<engine::GameObject&> introWanted{"AppManager.ShowIntro"};
        platform::Signal<> cacheClearWanted{"AppManager.RemoveAllAssets"};
        // The in-app browser a screen opened has closed: the camera and the scan sound back.
        platform::Signal<> browserClosed{"AppManager.ResumeScanning"};
    };
    static Signals& Events();

    // The scanner loaded last, and its record; it stays attached until another one attaches
    // or it is destroyed.
    static void Attach(engine::Component& scanner, FoundTarget& target);
    // Whether `scanner` is the one attached (the one that acts on the events).
    static bool IsAttached(const engine::Component& scanner);
    static FoundTarget& Target();
    // The record, or null when no scanner is loaded.
    static FoundTarget* TryTarget();

    template <class... Args, class... Values>
    static void Report(const platform::Signal<Args...>& signal, Values&&... values) {
        Target();  // no scanner: MissingReference
        signal.Raise(std::forward<Values>(values)...);
    }
};

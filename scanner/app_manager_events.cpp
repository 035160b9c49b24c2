// AppManager: what the subsystems below report through ScannerLink, taken by the manager
// attached last.
#include "scanner/app_manager.h"

#include <utility>

#include "content3d/asset_downloader.h"
#include "core/scanner_link.h"
#include "video/intro.h"
#include "video/resume_scanning.h"

// Called from Awake, after the manager has attached itself. Managers outlive their scenes, so
// several can be subscribed to the same events at once; the check in when_attached keeps one
// report from being handled by each of them.
void AppManager::ListenToSubsystems() {
    auto& events = ScannerLink::Events();
    // Each listener acts only while this manager is the one attached (the one loaded last).
    auto when_attached = [this](auto act) {
        // The check runs at each event, not at subscription, so a manager falls silent once a
        // newer one attaches. act is captured by copy because the wrapper outlives this function.
        return [this, act](auto&&... args) {
            if (ScannerLink::IsAttached(*this))
                act(std::forward<decltype(args)>(args)...);
        };
    };
    subsystem_events_.push_back(events.trackingFound.Add(
        when_attached([this](std::string trackable) { OnTrackingFound(std::move(trackable)); })));
    // The flag is passed on as the target's isCylinder value.
    subsystem_events_.push_back(
        events.deviceTargetFound.Add(when_attached([this](std::string trackable, bool value) {
            OnTrackingDeviceDBFound(std::move(trackable), value);
        })));
    subsystem_events_.push_back(
        events.deviceTargetLost.Add(when_attached([this](std::string trackable, bool value) {
            OnTrackingDeviceDBLost(std::move(trackable), value);
        })));
    subsystem_events_.push_back(
        events.trackingLost.Add(when_attached([this] { OnTrackingLost(); })));
    subsystem_events_.push_back(
        events.contentShowing.Add(when_attached([this] { HideLoading(); })));
    // Affects the scan line alone, whereas scanningLookWanted below also unloads the current
    // video.
    subsystem_events_.push_back(events.scanLineWanted.Add(
        when_attached([this](ScanLineEntrance entrance) { ShowScanLine(entrance); })));
    subsystem_events_.push_back(
        events.scanningLookWanted.Add(when_attached([this] { ShowScanningAnimation(); })));
    subsystem_events_.push_back(
        events.notificationsWanted.Add(when_attached([this] { GoToNotifications(); })));
    subsystem_events_.push_back(
        events.resetWanted.Add(when_attached([this] { OnRestartButtonClick(); })));
    subsystem_events_.push_back(
        events.logoutWanted.Add(when_attached([this] { OnLoggingOutClick(); })));
    // Works on the intro object sent with the event, not on this manager's IntroObject, so it
    // needs no capture.
    subsystem_events_.push_back(events.introWanted.Add(when_attached([](engine::GameObject& intro) {
        intro.SetActive(true);
        intro.RequireComponent<Intro>().showIntroscreen();
    })));
    // Instance is looked up when the event arrives, so the downloader current at that moment does
    // the clearing.
    subsystem_events_.push_back(events.cacheClearWanted.Add(
        when_attached([] { AssetDownloader::Instance->RemoveAllAssets(); })));
    // Hands over this manager, which the check has just confirmed is the attached one.
    subsystem_events_.push_back(
        events.browserClosed.Add(when_attached([this] { ResumeScanningAfterBrowser(*this); })));
}

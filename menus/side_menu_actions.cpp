// The drawer's "###" actions: each closes the drawer and acts after its wait from the tap.
#include "core/scanner_link.h"
#include "engine/runtime.h"
#include "engine/ui/scroll_snap.h"
#include "menus/side_menu.h"
#include "menus/tracker_switch.h"

namespace {

// Counted from the tap, since each action starts its coroutine in the same call that closes the
// drawer.
constexpr float kActionDelaySeconds = 0.3f;

}  // namespace

void SideMenu::LoadScanner() {
    hideMenu();
    // Goes straight to StartTracker rather than through RunAfterDelay, so the 0.3 s wait does not
    // apply here.
    StartCoroutine(StartTracker());
}

void SideMenu::LoadMarkerless() {
    ARlogo->SetActive(false);
    hideMenu();
    StartCoroutine(RunAfterDelay(DelayedStep::LoadGroundPlane));
}

void SideMenu::ShowIntro() {
    hideMenu();
    // Rewinds the strip during the wait, so the intro is already on its first page when it is
    // shown.
    ScrollSnapGroup->RequireComponent<engine::ui::ScrollSnap>().GoToScreen(0);
    StartCoroutine(RunAfterDelay(DelayedStep::ShowIntro));
}

void SideMenu::Notifications() {
    ARlogo->SetActive(false);
    hideMenu();
    StartCoroutine(RunAfterDelay(DelayedStep::Notifications));
}

void SideMenu::DeleteCache() {
    hideMenu();
    StartCoroutine(RunAfterDelay(DelayedStep::DeleteCache));
}

void SideMenu::Reset() {
    hideMenu();
    StartCoroutine(RunAfterDelay(DelayedStep::Reset));
}

void SideMenu::Logout() {
    hideMenu();
    // Hides the entry right away instead of after the wait, so it is gone before the logout itself
    // is reported.
    hideLogout();
    StartCoroutine(RunAfterDelay(DelayedStep::Logout));
}

// Each call keeps its own copy of the step, so two quick taps run both steps in tap order and
// neither replaces the other.
engine::Routine SideMenu::RunAfterDelay(DelayedStep step) {
    co_await engine::WaitForSeconds(kActionDelaySeconds);
    Run(step);
}

// Apart from the scene load, steps are only reported as scanner events, so the drawer needs no
// direct call into whatever carries them out. A new DelayedStep needs its own case here, or its
// action would wait and then do nothing.
void SideMenu::Run(DelayedStep step) {
    switch (step) {
        case DelayedStep::LoadGroundPlane:
            runtime().scenes().LoadScene("GroundPlane");
            return;
        case DelayedStep::ShowIntro:
            ScannerLink::Report(ScannerLink::Events().introWanted, *introGroup);
            return;
        case DelayedStep::Notifications:
            ScannerLink::Report(ScannerLink::Events().notificationsWanted);
            return;
        case DelayedStep::DeleteCache:
            ScannerLink::Report(ScannerLink::Events().cacheClearWanted);
            return;
        case DelayedStep::Reset:
            ScannerLink::Report(ScannerLink::Events().resetWanted);
            return;
        case DelayedStep::Logout:
            ScannerLink::Report(ScannerLink::Events().logoutWanted);
            return;
    }
}

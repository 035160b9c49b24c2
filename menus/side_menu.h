#pragma once
// The navigation drawer of the scanner screen. Its entries come from the content server; the
// app appends "Logout" ("###logout", "#0061AE"), visible only while a session is stored.
// Opening the drawer darkens the screen and turns the tracker off after 0.3 s; closing it
// hides the dark layer after 0.3 s and turns the tracker on at 0.4 s.
//
// Fetches once per controller, fills Constant::sideMenuName/Link/Color and builds the entries
// 80 units apart from y = -160, then moves the container by the screen height. Every action
// closes the drawer and acts after a fixed wait measured from the tap, so the closing
// animation starts first; several actions may be pending at once.
//
// May touch: its scene references, the AR tracker, the screen orientation, the stored
// "SESSIONID" (read only), the scene manager ("GroundPlane"), and through the scanner's events
// (ScannerLink) the notifications, reset, logout, the asset cache and the intro.
// The login panel and the session check call showLogout/hideLogout.
//
// Hierarchy it expects: entry -> ParentContainer -> its parent -> the object carrying this.

#include <string>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/scene.h"

class SideMenu : public engine::Component {
  public:
    static engine::Ref<SideMenu> Instance;

    // Scene references, in declaration order.
    engine::Template entryTemplate;  // carries SetSideMenuUnitData
    engine::Ref<engine::GameObject> logoutEntry;
    engine::Ref<engine::GameObject> secondLastEntry;
    engine::Ref<engine::GameObject> ParentContainer;
    engine::Ref<engine::GameObject> introGroup;
    engine::Ref<engine::GameObject> AppManagerGroup;
    engine::Ref<engine::GameObject> AssetDownloaderGroup;
    engine::Ref<engine::GameObject> ScrollSnapGroup;
    engine::Ref<engine::GameObject> BlackoutPanel;
    engine::Ref<engine::Animator> MenuAnimation;
    engine::Ref<engine::GameObject> ARlogo;

    bool SHOWING = false;
    bool LOADED = false;

    void Processjson(std::string jsonString);
    void createMenu();

    void showMenu();
    void hideMenu();

    // Each step is guarded on its own: a missing entry is skipped with a log line.
    void showLogout();
    void hideLogout();

    // The drawer's actions (times from the tap).
    void LoadScanner();     // tracker on at 0.1 s
    void LoadMarkerless();  // logo hidden; "GroundPlane" at 0.3 s
    void ShowIntro();       // intro strip to page 0 at once; intro shown at 0.3 s
    void Notifications();   // logo hidden; AppManager.GoToNotifications at 0.3 s
    void DeleteCache();     // AssetDownloader.RemoveAllAssets at 0.3 s
    void Reset();           // AppManager.OnRestartButtonClick at 0.3 s
    void Logout();          // Logout entry hidden at once; AppManager.OnLoggingOutClick at 0.3 s

  protected:
    void Awake() override;
    void Start() override;

  private:
    enum class DelayedStep {
        LoadGroundPlane,
        ShowIntro,
        Notifications,
        DeleteCache,
        Reset,
        Logout
    };

    engine::Routine GetSideMenu();
    engine::Routine StopTracker();
    engine::Routine StartTracker();
    engine::Routine CloseBlackout();
    engine::Routine RunAfterDelay(DelayedStep step);
    void Run(DelayedStep step);
    void SetLogoutShown(bool shown);
};

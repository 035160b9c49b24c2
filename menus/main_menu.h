#pragma once
// The main menu: the start page that slides in over the camera view and lists the entries the
// content server defines for this rebrand. A tap on an entry runs one of the app's own actions
// ("###scan", "###markerless", "###intro") or opens a web page in the in-app browser
// (SetMainMenuUnitData::ClickBtn).
//
// Fetches the menu once per controller (a reloaded scene fetches again), fills
// Constant::mainMenuName/Link/Color and builds one entry per element, 190 units apart from
// y = -10. May touch: its own scene references, the AR tracker (camera on/off, focus), the
// device's screen orientation, the scene manager ("GroundPlane") and, through the scanner's
// events, the intro (ScannerLink introWanted).
//
// Hierarchy it expects: the entries are children of ParentContainer, whose parent carries this
// component (the entries find their menu that way).

#include <string>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/ui/text.h"

class MainMenu : public engine::Component {
  public:
    // Scene references, in declaration order.
    engine::Template entryTemplate;  // carries SetMainMenuUnitData
    engine::Ref<engine::GameObject> ParentContainer;
    engine::Ref<engine::GameObject> Intro;
    engine::Ref<engine::GameObject> ARlogo;
    engine::Ref<engine::GameObject> WhiteCover;
    engine::Ref<engine::GameObject> loadingAnimation;
    engine::Ref<engine::ui::Text> loadingText;
    engine::Ref<engine::Animator> MenuAnimation;

    bool SHOWING = false;
    bool LOADED = false;

    // Fills the menu lists from a reply body and builds the entries.
    void Processjson(std::string jsonString);
    // Builds one entry per element of the menu lists; an unreadable colour stops at that entry.
    void createMenu();

    // Slides the menu in (and turns the tracker off 0.3 s later), or out when it is showing.
    void showMenu();
    // Slides the menu out when it is showing; the tracker stays as it is.
    void hideMenu();

    // "###scan": logo shown, menu out; at 0.3 s the tracker on with continuous auto-focus.
    void LoadScanner();
    // "###markerless": logo hidden, white cover shown, menu out; at 0.3 s "GroundPlane" loads.
    void LoadMarkerless();
    // "###intro": menu out, tracker off, the intro shown at once.
    void ShowIntro();

  protected:
    void Start() override;

  private:
    engine::Routine GetMainMenu();
    engine::Routine StopTracker();
    engine::Routine StartScanning();
    engine::Routine OpenMarkerless();
};

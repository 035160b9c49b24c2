// The scanner scene's menus: the main menu ("MainMenuObject") with its entry template, the
// side drawer ("SideMenu") with its entries' container and dark layer, the menu buttons, and
// the theme tinting (SetColorManager), which reaches the buttons of other parts by name.
#include <initializer_list>
#include <utility>

#include "engine/animator.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap.h"
#include "engine/ui/text.h"
#include "menus/loading_animation.h"
#include "menus/main_menu.h"
#include "menus/set_color_manager.h"
#include "menus/set_main_menu_unit_data.h"
#include "menus/set_side_menu_unit_data.h"
#include "menus/side_menu.h"
#include "scenes/bind.h"
#include "scenes/looks.h"
#include "scenes/main_scene_parts.h"
#include "scenes/part_widgets.h"

namespace scenes {
namespace {

// Null when roots.canvas is still unset. The builders below pass that null straight on as the
// parent of what they create, so the core part has to fill the roots before this part is built.
engine::Transform* CanvasOf(const MainSceneRoots& roots) {
    return roots.canvas ? &roots.canvas->transform() : nullptr;
}

// BuildMainMenu stores this function in the menu's entryTemplate instead of calling it, so
// building the scene makes no entry. Each call makes one new entry under the given parent with its
// caption and click already bound, and leaves the caption's text to be set later.
engine::GameObject& MainMenuEntry(engine::Scene& scene, engine::Transform* parent) {
    engine::GameObject& entry = scene.CreateGameObject("MainMenuEntry", parent);
    auto& unit = entry.AddComponent<SetMainMenuUnitData>();
    // A wide rounded button hanging from the list's top; the menu spaces the entries.
    looks::Place(entry, looks::kTop, looks::kTop, {900, 160});
    looks::Panel(entry, looks::kWhite, 40);
    engine::GameObject& caption = scene.CreateGameObject("name_txt", &entry.transform());
    looks::Fill(caption, 20);
    Bind(unit.name_txt,
         looks::Style(caption, 54, looks::kWhite, engine::ui::TextAnchor::MiddleCenter,
                      engine::ui::FontStyle::Bold),
         "SetMainMenuUnitData.name_txt");
    // The handler keeps its own Ref to the unit, because it outlives this function and the local
    // reference. The returned button is kept as well, since targetObject is bound to it next.
    auto& button = BindClick(entry, "SetMainMenuUnitData.ClickBtn",
                             [unit = engine::Ref<SetMainMenuUnitData>(unit)] { unit->ClickBtn(); });
    Bind(unit.targetObject, button, "SetMainMenuUnitData.targetObject");
    return entry;
}

// The drawer's counterpart of MainMenuEntry, stored in the drawer's entryTemplate in the same way.
// It adds a separator line, which the unit holds in a field of its own so that it can be reached
// separately for each row.
engine::GameObject& SideMenuEntry(engine::Scene& scene, engine::Transform* parent) {
    engine::GameObject& entry = scene.CreateGameObject("SideMenuEntry", parent);
    auto& unit = entry.AddComponent<SetSideMenuUnitData>();
    // A full-width row of the drawer, 80 high (the drawer's spacing), its caption on the left.
    looks::Stretch(entry, {0, 1}, {1, 1}, {0, 80}, {0, 0}, {0.5f, 1});
    looks::Panel(entry, looks::kWhite);
    engine::GameObject& caption = scene.CreateGameObject("name_txt", &entry.transform());
    // The anchors span the whole row and the negative width is taken off it: in a row 1080 wide
    // the caption is 960 wide, at the row's full height.
    looks::Stretch(caption, {0, 0}, {1, 1}, {-120, 0});
    Bind(unit.name_txt, looks::Style(caption, 40, looks::kInk, engine::ui::TextAnchor::MiddleLeft),
         "SetSideMenuUnitData.name_txt");
    engine::GameObject& line = scene.CreateGameObject("line", &entry.transform());
    // Anchored along the row's bottom edge, 2 high and 120 narrower than the row. The centred
    // pivot splits that 120 into 60 on either side.
    looks::Stretch(line, {0, 0}, {1, 0}, {-120, 2}, {0, 0}, {0.5f, 0});
    looks::Panel(line, looks::kLine);
    Bind(unit.line, line, "SetSideMenuUnitData.line");
    auto& button = BindClick(entry, "SetSideMenuUnitData.ClickBtn",
                             [unit = engine::Ref<SetSideMenuUnitData>(unit)] { unit->ClickBtn(); });
    Bind(unit.targetObject, button, "SetSideMenuUnitData.targetObject");
    return entry;
}

// Returns the object it was given, so creating and deactivating fit in one expression. Callers go
// on adding components and binding fields to the object while it is inactive.
engine::GameObject& Hidden(engine::GameObject& object) {
    object.SetActive(false);
    return object;
}

// Binds only what is made here or handed in. The menu's Intro field belongs to another part's
// object and stays unset until WireMenus runs.
void BuildMainMenu(engine::Scene& scene, engine::Transform* canvas, engine::GameObject& logo) {
    engine::GameObject& root = scene.CreateGameObject("MainMenuObject", canvas);
    auto& menu = root.AddComponent<MainMenu>();
    menu.entryTemplate = MainMenuEntry;
    Bind(menu.MenuAnimation, root.AddComponent<engine::Animator>(), "MainMenu.MenuAnimation");
    engine::GameObject& container = scene.CreateGameObject("ParentContainer", &root.transform());
    container.AddComponent<engine::ui::RectTransform>();
    Bind(menu.ParentContainer, container, "MainMenu.ParentContainer");
    // The indicator is shown and hidden as a whole; only its ring turns, under the caption.
    engine::GameObject& indicator = scene.CreateGameObject("loadingAnimation", &root.transform());
    Bind(menu.loadingAnimation, indicator, "MainMenu.loadingAnimation");
    // The spinner and the caption are siblings under the indicator. With LoadingAnimation on the
    // indicator itself, the caption would turn along with the ring.
    scene.CreateGameObject("Spinner", &indicator.transform()).AddComponent<LoadingAnimation>();
    engine::GameObject& caption = scene.CreateGameObject("loadingText", &indicator.transform());
    Bind(menu.loadingText, caption.AddComponent<engine::ui::Text>(), "MainMenu.loadingText");
    Bind(menu.ARlogo, logo, "MainMenu.ARlogo");
    engine::GameObject& cover = Hidden(scene.CreateGameObject("WhiteCover", canvas));
    cover.AddComponent<engine::ui::Image>();
    Bind(menu.WhiteCover, cover, "MainMenu.WhiteCover");
    // The button is a child of the canvas, not of MainMenuObject, so it doesn't share the menu
    // object's active state.
    BindClick(scene.CreateGameObject("btnMainMenu", canvas), "MainMenu.showMenu",
              [menu = engine::Ref<MainMenu>(menu)] { menu->showMenu(); });
    // Scenarios reach the menu's actions as a tap on an entry would.
    BindOperation(scene, "MainMenu.LoadScanner",
                  [menu = engine::Ref<MainMenu>(menu)] { menu->LoadScanner(); });
    BindOperation(scene, "MainMenu.LoadMarkerless",
                  [menu = engine::Ref<MainMenu>(menu)] { menu->LoadMarkerless(); });
    BindOperation(scene, "MainMenu.ShowIntro",
                  [menu = engine::Ref<MainMenu>(menu)] { menu->ShowIntro(); });
    BindOperation(scene, "MainMenu.hideMenu",
                  [menu = engine::Ref<MainMenu>(menu)] { menu->hideMenu(); });
}

// Builds the drawer around three nested objects: the root carries the controller and the animator,
// "Drawer" is the panel, and the container inside it receives the entries. The dark layer lies
// outside this tree, directly on the canvas, so the controller reaches it only through its
// BlackoutPanel field.
void BuildSideMenu(engine::Scene& scene, engine::Transform* canvas, engine::GameObject& logo) {
    engine::GameObject& blackout = Hidden(scene.CreateGameObject("BlackoutPanel", canvas));
    blackout.AddComponent<engine::ui::Image>();
    engine::GameObject& root = scene.CreateGameObject("SideMenu", canvas);
    auto& drawer = root.AddComponent<SideMenu>();
    drawer.entryTemplate = SideMenuEntry;
    Bind(drawer.MenuAnimation, root.AddComponent<engine::Animator>(), "SideMenu.MenuAnimation");
    engine::GameObject& panel = scene.CreateGameObject("Drawer", &root.transform());
    engine::GameObject& container = scene.CreateGameObject("ParentContainer", &panel.transform());
    container.AddComponent<engine::ui::RectTransform>();
    Bind(drawer.ParentContainer, container, "SideMenu.ParentContainer");
    Bind(drawer.BlackoutPanel, blackout, "SideMenu.BlackoutPanel");
    Bind(drawer.ARlogo, logo, "SideMenu.ARlogo");
    // Set by the menu itself as it builds its entries from the server's list.
    DeclareField(scene, drawer.logoutEntry, "SideMenu.logoutEntry");
    DeclareField(scene, drawer.secondLastEntry, "SideMenu.secondLastEntry");
    BindClick(scene.CreateGameObject("btnSideMenu", canvas), "SideMenu.showMenu",
              [drawer = engine::Ref<SideMenu>(drawer)] { drawer->showMenu(); });
    // Each row pairs an operation name with the member function it runs. All of them must take no
    // arguments and return void to fit the pointer type. showMenu is absent because the button
    // above already binds it.
    const std::pair<const char*, void (SideMenu::*)()> actions[] = {
        {"SideMenu.hideMenu", &SideMenu::hideMenu},
        {"SideMenu.LoadScanner", &SideMenu::LoadScanner},
        {"SideMenu.LoadMarkerless", &SideMenu::LoadMarkerless},
        {"SideMenu.ShowIntro", &SideMenu::ShowIntro},
        {"SideMenu.Notifications", &SideMenu::Notifications},
        {"SideMenu.DeleteCache", &SideMenu::DeleteCache},
        {"SideMenu.Reset", &SideMenu::Reset},
        {"SideMenu.Logout", &SideMenu::Logout},
    };
    // The array is gone when this function returns, so each handler copies its member pointer and
    // holds its own Ref to the drawer. The names are string literals and outlive the array.
    for (const auto& [operation, action] : actions) {
        // Captured by name: clang (the fuzz build's compiler) cannot capture a structured binding.
        BindOperation(scene, operation, [drawer = engine::Ref<SideMenu>(drawer), action = action] {
            (drawer.get()->*action)();
        });
    }
}

// The intro's snapping page strip, wherever the intro keeps it.
engine::GameObject* IntroPageStrip(engine::GameObject& intro) {
    // Inactive objects are searched too, because the intro or its pages may be switched off when
    // the scene is wired and the strip would then be missed. Null means the intro has no such
    // strip.
    auto* strip =
        intro.GetComponentInChildren<engine::ui::ScrollSnap>(engine::IncludeInactive::Yes);
    return strip ? &strip->gameObject() : nullptr;
}

// For objects that other parts own. When no object has the name, the field is left as it was and
// wiring goes on.
void BindIfFound(engine::Ref<engine::GameObject>& field, engine::Scene& scene, const char* name,
                 std::string alias) {
    if (engine::GameObject* found = scene.Find(name))
        Bind(field, *found, std::move(alias));
}

// Needs both the named object and a Button on it, otherwise the field stays untouched. The alias
// is built from the object's name: "PlayBtn" is bound as "SetColorManager.PlayBtn".
void BindButtonIfFound(engine::Ref<engine::ui::Button>& field, engine::Scene& scene,
                       const char* name) {
    engine::GameObject* found = scene.Find(name);
    auto* button = found ? found->GetComponent<engine::ui::Button>() : nullptr;
    if (button)
        Bind(field, *button, std::string("SetColorManager.") + name);
}

void WireTheme(engine::Scene& scene, SetColorManager& theme) {
    // Pointers to the fields, not copies: binding a copied Ref would leave the manager's own field
    // empty. The name in each row is both the object to look up and the end of the alias, so it
    // has to match the name the owning part gave its object.
    const std::pair<engine::Ref<engine::ui::Button>*, const char*> buttons[] = {
        {&theme.CTAPositiveBtn, "CTAPositiveBtn"},
        {&theme.StartScanningBtn, "StartScanningBtn"},
        {&theme.StartMarkerlessBtn, "StartMarkerlessBtn"},
        {&theme.OptInPositiveBtn, "OptInPositiveBtn"},
        {&theme.AlertPopBtn, "AlertPopBtn"},
        {&theme.AlertUpdateBtn, "AlertUpdateBtn"},
        {&theme.NotificationBtn, "NotificationBtn"},
        {&theme.PlayBtn, "PlayBtn"},
        {&theme.PauseBtn, "PauseBtn"},
        {&theme.StopBtn, "StopBtn"},
    };
    for (const auto& [field, name] : buttons)
        BindButtonIfFound(*field, scene, name);
    const std::pair<engine::Ref<engine::GameObject>*, const char*> backgrounds[] = {
        {&theme.AlertBG, "AlertBG"},
        {&theme.ProgressFillBG, "ProgressFillBG"},
        {&theme.ErrorBG, "ErrorBG"}};
    for (const auto& [field, name] : backgrounds) {
        engine::GameObject* found = scene.Find(name);
        // The field holds the object, but it is bound only if that object carries an Image. One
        // with the right name and no Image is skipped like a missing one.
        if (found && found->GetComponent<engine::ui::Image>())
            Bind(*field, *found, std::string("SetColorManager.") + name);
    }
}

}  // namespace

// The first pass for this part. The logo is made before both menus because each binds the same
// object to its own ARlogo field. The colour manager is created with its fields unbound, and
// WireTheme fills them in the second pass.
void BuildMenuObjects(engine::Scene& scene, MainSceneRoots& roots) {
    engine::Transform* canvas = CanvasOf(roots);
    engine::GameObject& logo = scene.CreateGameObject("ARlogo", canvas);
    BuildMainMenu(scene, canvas, logo);
    BuildSideMenu(scene, canvas, logo);
    scene.CreateGameObject("SetColorManager", canvas).AddComponent<SetColorManager>();
}

// The second pass, to be run once every part has built its objects, since everything here is
// looked up by name. An object created later would be passed over without notice and its field
// left unbound.
void WireMenus(engine::Scene& scene) {
    // These names must stay the same as those given in BuildMainMenu and BuildSideMenu; renaming
    // an object in one place alone breaks the lookup.
    auto& menu = RequireObject(scene, "MainMenuObject").RequireComponent<MainMenu>();
    auto& drawer = RequireObject(scene, "SideMenu").RequireComponent<SideMenu>();
    BindIfFound(menu.Intro, scene, "IntroObject", "MainMenu.Intro");
    BindIfFound(drawer.introGroup, scene, "IntroObject", "SideMenu.introGroup");
    BindIfFound(drawer.AppManagerGroup, scene, "AppManager", "SideMenu.AppManagerGroup");
    BindIfFound(drawer.AssetDownloaderGroup, scene, "AssetDownloader",
                "SideMenu.AssetDownloaderGroup");
    // The strip is found through the intro by its component, so its object's name doesn't matter
    // here. If the intro or the strip is missing, ScrollSnapGroup stays unbound.
    if (engine::GameObject* intro = scene.Find("IntroObject")) {
        if (engine::GameObject* strip = IntroPageStrip(*intro))
            Bind(drawer.ScrollSnapGroup, *strip, "SideMenu.ScrollSnapGroup");
    }
    WireTheme(scene, RequireObject(scene, "SetColorManager").RequireComponent<SetColorManager>());
}

}  // namespace scenes

/*
 * Fetches the menu once at start and turns the reply into a column of entries, then serves the
 * taps on them. The reply passes through Processjson into the shared lists of Constant, which
 * createMenu reads back by index. Opening the menu and the scan and markerless actions start the
 * slide animation first and leave the tracker or scene change to a coroutine that waits, while the
 * intro acts at once.
 */
#include "menus/main_menu.h"

#include "core/constant.h"
#include "core/scanner_link.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/rect_transform.h"
#include "menus/menu_fetch.h"
#include "menus/set_main_menu_unit_data.h"
#include "menus/string_ex.h"
#include "menus/tracker_switch.h"
#include "platform/device.h"
#include "platform/web.h"

namespace {

constexpr float kActionDelaySeconds = 0.3f;
constexpr float kEntrySpacing = 190.0f;
constexpr float kFirstEntryY = -10.0f;

menus::MenuLists MainMenuLists() {
    return {Constant::mainMenuName, Constant::mainMenuLink, Constant::mainMenuColor};
}

}  // namespace

void MainMenu::Start() {
    Service<platform::Device>().SetScreenOrientation(platform::ScreenOrientation::Portrait);
    loadingText->SetText("Loading main menu...");
    loadingAnimation->SetActive(true);
    StartCoroutine(GetMainMenu());
}

engine::Routine MainMenu::GetMainMenu() {
    if (LOADED)
        co_return;
    // A named fetch: GCC 12 mishandles an aggregate built in place in a co_await's operand.
    menus::MenuFetch fetch{.web = &Service<platform::Web>(),
                           .path = Constant::MAINMENU_PATH,
                           .label = "Get MAIN MENU",
                           .on_reply = [this](std::string body) {
                               // Set only when an answer arrives, so a failed request leaves it
                               // false; a malformed answer still counts as loaded.
                               LOADED = true;
                               Processjson(std::move(body));
                           }};
    co_await menus::FetchMenu(std::move(fetch));
}

void MainMenu::Processjson(std::string jsonString) {
    // Entries are built only from a reply that was read to its end. Otherwise none appear and the
    // loading indicator stays on.
    if (menus::TakeMenuReply(jsonString, "mainMenu", MainMenuLists()))
        createMenu();
}

void MainMenu::createMenu() {
    const auto count = Constant::mainMenuName.size();
    for (std::size_t i = 0; i < count; ++i) {
        engine::GameObject& entry =
            engine::Instantiate(entryTemplate, ParentContainer->transform());
        auto& unit = entry.RequireComponent<SetMainMenuUnitData>();
        const int index = static_cast<int>(i);
        // setColor throws on an unreadable colour. The half-filled entry is destroyed, the earlier
        // ones stay, and the return skips both the container sizing and the hiding of the loading
        // indicator.
        try {
            unit.setText(index);
            unit.setColor(index);
        } catch (const ColorParseError& error) {
            engine::LogError(std::string("Main menu stopped at entry ") + std::to_string(i) + ": " +
                             error.what());
            engine::Destroy(entry);
            return;
        }
        unit.setURL(index);
        // Entries run downwards: index 2 sits at -10 - 2 * 190 = -390.
        entry.transform().SetLocalPosition(
            {0.0f, kFirstEntryY - kEntrySpacing * static_cast<float>(i), 0.0f});
        entry.transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
    auto& size = ParentContainer->RequireComponent<engine::ui::RectTransform>();
    // The height follows the entry count, so three entries give 570.
    size.sizeDelta = {100.0f, kEntrySpacing * static_cast<float>(count)};
    loadingAnimation->SetActive(false);
}

void MainMenu::showMenu() {
    Service<platform::Device>().SetScreenOrientation(platform::ScreenOrientation::Portrait);
    // A second call closes the menu, so one button can serve both ways. The portrait request above
    // applies in either case.
    if (SHOWING) {
        hideMenu();
        return;
    }
    MenuAnimation->SetTrigger("show");
    SHOWING = true;
    StartCoroutine(StopTracker());
}

void MainMenu::hideMenu() {
    if (!SHOWING)
        return;
    MenuAnimation->SetTrigger("hide");
    SHOWING = false;
}

engine::Routine MainMenu::StopTracker() {
    co_await engine::WaitForSeconds(kActionDelaySeconds);
    menus::TrackerOff(Service<platform::ArTracker>());
}

void MainMenu::LoadScanner() {
    ARlogo->SetActive(true);
    hideMenu();
    StartCoroutine(StartScanning());
}

engine::Routine MainMenu::StartScanning() {
    // Waits as long as StopTracker does, so a scan tapped soon after opening the menu switches the
    // tracker on after the pending switch-off, not before it.
    co_await engine::WaitForSeconds(kActionDelaySeconds);
    menus::TrackerOn(Service<platform::ArTracker>());
}

void MainMenu::LoadMarkerless() {
    ARlogo->SetActive(false);
    // Covers the view before the wait, so the cover is already up while the menu slides out and
    // the scene loads.
    WhiteCover->SetActive(true);
    hideMenu();
    StartCoroutine(OpenMarkerless());
}

engine::Routine MainMenu::OpenMarkerless() {
    co_await engine::WaitForSeconds(kActionDelaySeconds);
    runtime().scenes().LoadScene("GroundPlane");
}

void MainMenu::ShowIntro() {
    hideMenu();
    menus::TrackerOff(Service<platform::ArTracker>());
    ScannerLink::Report(ScannerLink::Events().introWanted, *Intro);
}

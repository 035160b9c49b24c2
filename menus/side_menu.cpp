/*
 * Runs the side drawer: fetches its entries, builds them, opens and closes it, and keeps the
 * Logout entry in line with the session. The reply goes through Processjson, which adds Logout as
 * the last element, and createMenu relies on that position to recognise it. Opening and closing
 * set an animation trigger at once and leave the tracker and the dark layer to timed coroutines.
 * createMenu stores the last two entries so that SetLogoutShown can change them later.
 */
#include "menus/side_menu.h"

#include "core/constant.h"
#include "core/pref_keys.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "menus/menu_fetch.h"
#include "menus/set_side_menu_unit_data.h"
#include "menus/tracker_switch.h"
#include "platform/device.h"
#include "platform/web.h"

engine::Ref<SideMenu> SideMenu::Instance;

namespace {

constexpr float kCloseDelaySeconds = 0.3f;
constexpr float kTrackerDelaySeconds = 0.1f;
constexpr float kEntrySpacing = 80.0f;
constexpr float kFirstEntryY = -160.0f;
// The drawer was laid out for a 1334-pixel-high screen.
constexpr int kDesignHeight = 1334;

menus::MenuLists SideMenuLists() {
    return {Constant::sideMenuName, Constant::sideMenuLink, Constant::sideMenuColor};
}

}  // namespace

void SideMenu::Awake() {
    // The static reference follows the drawer that woke last.
    Instance = *this;
}

void SideMenu::Start() {
    Service<platform::Device>().SetScreenOrientation(platform::ScreenOrientation::Portrait);
    StartCoroutine(GetSideMenu());
}

engine::Routine SideMenu::GetSideMenu() {
    if (LOADED)
        co_return;
    // A named fetch: GCC 12 mishandles an aggregate built in place in a co_await's operand.
    menus::MenuFetch fetch{.web = &Service<platform::Web>(),
                           .path = Constant::SIDEMENU_PATH,
                           .label = "Get SIDE MENU",
                           .on_reply = [this](std::string body) {
                               LOADED = true;
                               Processjson(std::move(body));
                           }};
    co_await menus::FetchMenu(std::move(fetch));
}

void SideMenu::Processjson(std::string jsonString) {
    menus::MenuLists lists = SideMenuLists();
    if (!menus::TakeMenuReply(jsonString, "sideMenu", lists))
        return;
    // Added to all three lists so that they stay parallel. TakeMenuReply has just emptied and
    // refilled them, so there is one Logout and it is last.
    lists.names.emplace_back("Logout");
    lists.links.emplace_back("###logout");
    lists.colors.emplace_back("#0061AE");
    createMenu();
}

void SideMenu::createMenu() {
    const int count = static_cast<int>(Constant::sideMenuName.size());
    // Read once for the whole build; later session changes reach the entries through showLogout
    // and hideLogout.
    const bool logged_in = !Service<engine::Prefs>().GetString(pref_keys::kSessionId).empty();
    for (int i = 0; i < count; ++i) {
        engine::GameObject& entry =
            engine::Instantiate(entryTemplate, ParentContainer->transform());
        auto& unit = entry.RequireComponent<SetSideMenuUnitData>();
        unit.setText(i);
        unit.setURL(i);
        entry.transform().SetLocalPosition(
            {0.0f, kFirstEntryY - kEntrySpacing * static_cast<float>(i), 0.0f});
        entry.transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        // The last server entry carries the line that separates it from Logout, so the line goes
        // when Logout is hidden. If the server sent no entries, count is 1, this index is -1 and
        // secondLastEntry is not assigned.
        if (i == count - 2) {
            secondLastEntry = entry;
            if (!logged_in)
                unit.hideLine();
        } else if (i == count - 1) {
            // Nothing follows Logout, so its own line is hidden whatever the session.
            logoutEntry = entry;
            unit.hideLine();
            if (!logged_in)
                entry.SetActive(false);
        }
    }
    // Screens from 1334 pixels up get the drawer's list moved to fit the number of entries.
    const int height = Service<platform::Device>().Screen().height;
    // All integer arithmetic: height / kDesignHeight is 0 below 1334 and 1 from 1334 to 2667. With
    // 8 entries, Logout included, a height of 1920 gives 431 + (320 - 612) * 1 = 139; a height of
    // 1000 gives 224, as the part that depends on the count drops out.
    const int shift = height * 300 / kDesignHeight + (40 * count - 612) * (height / kDesignHeight);
    engine::Transform& container = ParentContainer->transform();
    glm::vec3 position = container.position();
    // Added to the current position, so running createMenu again would move the container a second
    // time.
    position.y += static_cast<float>(shift);
    container.SetPosition(position);
}

void SideMenu::showMenu() {
    engine::Log("showMenu showMenu showMenu");
    if (SHOWING) {
        hideMenu();
        return;
    }
    BlackoutPanel->SetActive(true);
    StartCoroutine(StopTracker());
    MenuAnimation->SetTrigger("show");
    SHOWING = true;
}

void SideMenu::hideMenu() {
    if (!SHOWING)
        return;
    MenuAnimation->SetTrigger("hide");
    SHOWING = false;
    // CloseBlackout starts StartTracker when its own wait is over, so the two delays add up.
    // Opened at 0 s and closed at 0.1 s, the drawer turns the tracker off at 0.3 s and on at 0.5
    // s.
    StartCoroutine(CloseBlackout());
}

engine::Routine SideMenu::StopTracker() {
    co_await engine::WaitForSeconds(kCloseDelaySeconds);
    menus::TrackerOff(Service<platform::ArTracker>());
}

engine::Routine SideMenu::CloseBlackout() {
    co_await engine::WaitForSeconds(kCloseDelaySeconds);
    BlackoutPanel->SetActive(false);
    StartCoroutine(StartTracker());
}

engine::Routine SideMenu::StartTracker() {
    co_await engine::WaitForSeconds(kTrackerDelaySeconds);
    menus::TrackerOn(Service<platform::ArTracker>());
}

void SideMenu::showLogout() {
    engine::Log("showLogout ===");
    SetLogoutShown(true);
}

void SideMenu::hideLogout() {
    engine::Log("hideLogout ===");
    SetLogoutShown(false);
}

void SideMenu::SetLogoutShown(bool shown) {
    // A call that comes before the entries are built only logs; createMenu then reads the session
    // itself.
    if (!logoutEntry) {
        engine::Log("Side menu: no Logout entry yet");
    } else {
        logoutEntry->SetActive(shown);
    }
    // Hiding without a Logout entry hides nothing at all; showing still tries the separator.
    if (!shown && !logoutEntry)
        return;
    if (!secondLastEntry) {
        engine::Log("Side menu: no entry above Logout");
        return;
    }
    auto& unit = secondLastEntry->RequireComponent<SetSideMenuUnitData>();
    if (shown)
        unit.showLine();
    else
        unit.hideLine();
}

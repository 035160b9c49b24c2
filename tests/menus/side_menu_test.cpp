// The side drawer: entries built from the server's reply plus the app's Logout entry, the
// Logout entry following the stored session, and every action with its waits from the tap.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/animator.h"
#include "engine/scene_manager.h"
#include "engine/ui/button.h"
#include "engine/ui/scroll_snap.h"
#include "menus/set_side_menu_unit_data.h"
#include "menus/side_menu.h"
#include "tests/menus/menu_fixture.h"

namespace {

using menus_test::CameraCalls;
using menus_test::Entries;
using menus_test::Entry;

// Scene alias of the object the entries are attached to; both the entry list and the height checks
// read it.
constexpr const char* kContainer = "SideMenu.ParentContainer";

// A started scanner scene whose drawer has already been filled from the given entries. The route,
// the session and the screen height must all be set before Start(), because the drawer asks for
// its list at start and the build reads the other two.
struct DrawerWorld : test_support::World {
    // `entries` of the server's reply; `session` stored before start ("" = logged out).
    DrawerWorld(std::initializer_list<std::string> entries, const std::string& session,
                int screen_height = 1920) {
        std::string list;
        // Commas go in only between entries, so an empty list gives a valid empty array.
        for (const auto& entry : entries)
            list += (list.empty() ? "" : ",") + entry;
        web().Route(Constant::SIDEMENU_PATH,
                    {.status = 200, .body = R"({"sideMenu":[)" + list + "]}"});
        prefs().SetString("SESSIONID", session);
        device().device.screen.height = screen_height;
        Start();
        Advance(0.5);  // past the start-up's own camera switching
    }
    SideMenu& Drawer() { return *Object("SideMenu").GetComponent<SideMenu>(); }
    // Looks the entries up afresh on each call. Inactive entries are included, so a hidden Logout
    // still counts and keeps its index.
    std::vector<engine::GameObject*> Built() { return Entries(*this, kContainer); }
    bool LineShown(engine::GameObject& entry) {
        return entry.GetComponent<SetSideMenuUnitData>()->line->activeSelf();
    }
    // Goes through at(), so a wrong index throws and fails the test instead of reading past the
    // end.
    void Tap(std::size_t index) { Built().at(index)->GetComponent<engine::ui::Button>()->Click(); }
    float ContainerY() { return Object(kContainer).transform().position().y; }

    // Baseline for NotificationsAsked. It has to be taken after the drawer has opened, since
    // opening makes a DisableCamera call of its own.
    int camera_offs_before_tap = 0;
    // Tests false once the drawer it points to has been destroyed, which is how SceneReloaded
    // recognises a reload.
    engine::Ref<SideMenu> drawer_at_tap;
};

TEST(SideMenu, TwoServerEntriesWithASessionShowLogoutBelowThem) {
    DrawerWorld world({Entry("Scan", "###scan", "#111111"), Entry("Web", "https://w", "#222222")},
                      "session-1");
    const auto entries = world.Built();
    ASSERT_EQ(entries.size(), 3u);
    // The first entry sits at -160 and each further one 80 lower, so Logout as third lands at -160
    // - 2*80 = -320.
    const float ys[] = {-160.0f, -240.0f, -320.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->transform().localPosition(), glm::vec3(0.0f, ys[i], 0.0f));
        EXPECT_TRUE(entries[i]->activeSelf());
    }
    EXPECT_EQ(entries[2]->GetComponent<SetSideMenuUnitData>()->name_txt->text(), "Logout");
    EXPECT_EQ(entries[2]->GetComponent<SetSideMenuUnitData>()->myURL, "###logout");
    // Logout's colour is appended to the shared list after the server's colours, although the
    // buttons themselves are not tinted with it.
    EXPECT_EQ(Constant::sideMenuColor.back(), "#0061AE");
    EXPECT_TRUE(world.LineShown(*entries[0]));
    EXPECT_TRUE(world.LineShown(*entries[1]));
    // The separator belongs to the entry above it, so the last visible entry has none.
    EXPECT_FALSE(world.LineShown(*entries[2]));
    // Entries keep the template's colours.
    EXPECT_EQ(entries[0]->GetComponent<engine::ui::Button>()->colors.normalColor, glm::vec4(1.0f));
    // 1920 pixels high: 1920*300/1334 = 431, plus (40*3 - 612) * 1.
    EXPECT_FLOAT_EQ(world.ContainerY(), -61.0f);
    EXPECT_TRUE(world.log.Contains("Get SIDE MENU"));
}

// Logout is built in either case and merely deactivated without a session. Its neighbour's line
// goes with it, otherwise a separator would hang below the last visible entry.
TEST(SideMenu, WithoutASessionLogoutAndTheLineAboveItAreHidden) {
    DrawerWorld world({Entry("Scan", "###scan", "#111111"), Entry("Web", "https://w", "#222222")},
                      "");
    const auto entries = world.Built();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[2]->activeSelf());
    EXPECT_TRUE(world.LineShown(*entries[0]));
    EXPECT_FALSE(world.LineShown(*entries[1]));

    // Showing and hiding switch the existing objects, so the pointers collected above stay valid
    // through both calls.
    world.Drawer().showLogout();
    EXPECT_TRUE(entries[2]->activeSelf());
    EXPECT_TRUE(world.LineShown(*entries[1]));
    world.Drawer().hideLogout();
    EXPECT_FALSE(entries[2]->activeSelf());
    EXPECT_FALSE(world.LineShown(*entries[1]));
}

TEST(SideMenu, AnEmptyListGivesLogoutAloneAndShortScreensMoveByTheTopMarginOnly) {
    DrawerWorld world({}, "s", 1000);
    const auto entries = world.Built();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->transform().localPosition(), glm::vec3(0.0f, -160.0f, 0.0f));
    // Both divisions are on integers: 224.9 is cut to 224, and the zero factor removes the (40*1 -
    // 612) term that moves the container on taller screens.
    EXPECT_FLOAT_EQ(world.ContainerY(), 224.0f);  // 1000*300/1334; 1000/1334 is 0
    world.log.Clear();
    // With Logout alone there is no line to switch. The entry must still be hidden, and the absent
    // neighbour is only logged.
    world.Drawer().hideLogout();
    EXPECT_FALSE(entries[0]->activeSelf());
    EXPECT_EQ(world.log.Count("no entry above Logout"), 1);
}

// The reply is held back for one second, so both calls arrive while there are no entries. Neither
// may fail, and neither is remembered: although hideLogout comes last, the build shows Logout
// because a session is stored.
TEST(SideMenu, LogoutCallsBeforeTheReplyOnlyLogAndTheBuildDecidesFromTheSession) {
    test_support::World world;
    world.web().Route(Constant::SIDEMENU_PATH,
                      {.status = 200,
                       .body = R"({"sideMenu":[)" + Entry("A", "x", "#fff") + "]}",
                       .delay_seconds = 1.0});
    world.prefs().SetString("SESSIONID", "s");
    world.Start();
    auto& drawer = *world.Object("SideMenu").GetComponent<SideMenu>();
    world.log.Clear();  // the session check asks for the entry at start as well
    drawer.showLogout();
    EXPECT_TRUE(world.log.Contains("showLogout ==="));
    EXPECT_EQ(world.log.Count("no Logout entry yet"), 1);
    EXPECT_EQ(world.log.Count("no entry above Logout"), 1);
    world.log.Clear();
    drawer.hideLogout();
    EXPECT_EQ(world.log.Count("no Logout entry yet"), 1);
    // Only showLogout goes on to look for the neighbour when Logout itself does not exist;
    // hideLogout stops after its first message.
    EXPECT_EQ(world.log.Count("no entry above Logout"), 0);
    // Passes the reply's one-second delay, so the entries exist from here on.
    world.Advance(1.2);
    ASSERT_EQ(Entries(world, kContainer).size(), 2u);
    EXPECT_TRUE(Entries(world, kContainer)[1]->activeSelf());
}

// All three replies arrive with status 200 and differ in shape: an entry lacking its colour, a
// string where the list belongs, and an array at the top level. The build is all or nothing, so
// even the app's own Logout entry is absent.
TEST(SideMenu, AFailedFetchOrAMalformedEntryBuildsNoEntriesAtAll) {
    for (const std::string& body : {std::string(R"({"sideMenu":[{"name":"A","link":"x"}]})"),
                                    std::string(R"({"sideMenu":""})"), std::string("[]")}) {
        SCOPED_TRACE(body);
        test_support::World world;
        world.web().Route(Constant::SIDEMENU_PATH, {.status = 200, .body = body});
        world.Start();
        world.Advance(0.1);
        EXPECT_TRUE(Entries(world, kContainer).empty());
    }
}

// What each delayed step leaves behind for the reader (or the store) to see.
bool NotificationsAsked(DrawerWorld& world) {
    // Judged by a camera call, since the tracker being switched off is what the test can observe
    // of this action.
    return CameraCalls(world, "DisableCamera") > world.camera_offs_before_tap;
}
bool CacheGone(DrawerWorld& world) {
    // Only meaningful because the test creates the directory before the tap; without that it would
    // hold from the start.
    return !std::filesystem::exists(world.app->DataDir() / "ARAssets");
}
bool SceneReloaded(DrawerWorld& world) {
    return !world.drawer_at_tap;  // the old scene's drawer is gone, a new one built
}
bool LoggedOut(DrawerWorld& world) {
    // The world starts with the session "s", so an empty value means the action has cleared it.
    return world.prefs().GetString("SESSIONID").empty();
}
bool IntroShown(DrawerWorld& world) {
    return world.Drawer().introGroup->activeSelf();
}

// One row of the action table. The acted check must be false just before the action's time and
// true just after, so it may not hold before the tap.
struct ActionCase {
    const char* link;
    bool (*acted)(DrawerWorld&);
    bool hides_logo;
    bool reloads_scene;  // the reload ends the old drawer's own chain
};

// The checks bracket each moment: at 0.28 s nothing has happened, at 0.32 s the action has run and
// the blackout is gone, which places both near 0.3 s. Another 0.1 s brackets the tracker's return
// at 0.4 s in the same way.
TEST(SideMenu, EachActionClosesTheDrawerAndActsAtItsTimeFromTheTap) {
    const ActionCase cases[] = {
        {"###notification", NotificationsAsked, true, false},
        {"###deletecache", CacheGone, false, false},
        {"###reset", SceneReloaded, false, true},
        {"###logout", LoggedOut, false, false},
        {"###intro", IntroShown, false, false},
    };
    for (const auto& action : cases) {
        SCOPED_TRACE(action.link);
        // Each action gets its own world, so a cleared session or a reloaded scene cannot affect
        // the next case.
        DrawerWorld world({Entry("Go", action.link, "#fff")}, "s");
        // Off the first page, so the intro's return to it shows.
        world.Drawer().ScrollSnapGroup->GetComponent<engine::ui::ScrollSnap>()->GoToScreen(2);
        std::filesystem::create_directories(world.app->DataDir() / "ARAssets");
        world.Call("SideMenu.showMenu");
        world.Advance(0.5);
        ASSERT_TRUE(world.Shown("SideMenu.BlackoutPanel"));
        // Counted after the drawer has opened, so that later differences come from the tap alone.
        const int on_before = CameraCalls(world, "EnableCamera");
        world.log.Clear();
        world.camera_offs_before_tap = CameraCalls(world, "DisableCamera");
        world.drawer_at_tap = world.Drawer();
        world.Tap(0);
        EXPECT_TRUE(world.log.Contains(std::string("SIDE MENU CLICK BTN ") + action.link));
        EXPECT_EQ(
            world.Object("SideMenu.MenuAnimation").GetComponent<engine::Animator>()->LastTrigger(),
            "hide");
        EXPECT_EQ(world.Shown("SideMenu.ARlogo"), !action.hides_logo);
        // Index 0 is the server's entry carrying the logout link and index 1 the app's own Logout.
        // The latter disappears at the tap, while the stored session is cleared only at the later
        // step.
        if (std::string(action.link) == "###logout") {
            EXPECT_FALSE(world.Built()[1]->activeSelf());
        }
        // The return from page 2 to page 0 happens within the tap itself, ahead of the intro being
        // shown.
        if (std::string(action.link) == "###intro") {
            EXPECT_EQ(world.Drawer()
                          .ScrollSnapGroup->GetComponent<engine::ui::ScrollSnap>()
                          ->CurrentPage(),
                      0);
        }
        world.Advance(0.28);
        EXPECT_FALSE(action.acted(world));
        EXPECT_TRUE(world.Shown("SideMenu.BlackoutPanel"));
        world.Advance(0.04);
        EXPECT_TRUE(action.acted(world));
        EXPECT_FALSE(world.Shown("SideMenu.BlackoutPanel"));
        if (action.reloads_scene)
            continue;
        // The drawer's own chain turns the tracker on at 0.4 s.
        EXPECT_EQ(CameraCalls(world, "EnableCamera"), on_before);
        world.Advance(0.1);
        EXPECT_EQ(CameraCalls(world, "EnableCamera"), on_before + 1);
    }
}

// Two separate switch-ons are expected: none at 0.08 s, one by 0.12 s, a second by 0.42 s. The
// first belongs to the scan action and also sets the focus mode; the second is the drawer's usual
// closing step.
TEST(SideMenu, ScanTurnsTheTrackerOnAtPointOneAndAgainWhenTheDrawerHasClosed) {
    DrawerWorld world({Entry("Scan", "###scan", "#fff")}, "s");
    const int offs = CameraCalls(world, "DisableCamera");
    world.Call("SideMenu.showMenu");
    world.Advance(0.5);
    EXPECT_EQ(CameraCalls(world, "DisableCamera"), offs + 1);
    const int ons = CameraCalls(world, "EnableCamera");
    world.Tap(0);
    const int focus = CameraCalls(world, "SetFocusMode ContinuousAuto");
    world.Advance(0.08);
    EXPECT_EQ(CameraCalls(world, "EnableCamera"), ons);
    world.Advance(0.04);
    EXPECT_EQ(CameraCalls(world, "EnableCamera"), ons + 1);
    EXPECT_EQ(CameraCalls(world, "SetFocusMode ContinuousAuto"), focus + 1);
    world.Advance(0.3);
    EXPECT_EQ(CameraCalls(world, "EnableCamera"), ons + 2);
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "Main");
}

TEST(SideMenu, MarkerlessLoadsGroundPlaneAtPointThree) {
    DrawerWorld world({Entry("AR", "###markerless", "#fff")}, "s");
    world.Tap(0);
    EXPECT_FALSE(world.Shown("SideMenu.ARlogo"));
    // 0.28 s and 0.32 s lie on either side of the scene change; the logo is already hidden at the
    // tap.
    world.Advance(0.28);
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "Main");
    world.Advance(0.04);
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "GroundPlane");
}

TEST(SideMenu, AWebLinkOpensTheBrowserAndLeavesTheDrawerOpen) {
    DrawerWorld world({Entry("Web", "https://example.test/a", "#fff")}, "s");
    world.Call("SideMenu.showMenu");
    world.Advance(0.5);
    world.Tap(0);
    ASSERT_EQ(world.device().browser.Pages().size(), 1u);
    EXPECT_EQ(world.device().browser.Pages()[0].url, "https://example.test/a");
    EXPECT_EQ(world.device().browser.Pages()[0].options.bar_color, "#EAEAEA");
    EXPECT_TRUE(world.Drawer().SHOWING);
    // Well past the 0.3 s at which a closing drawer removes its blackout, so a late close would
    // show here.
    world.Advance(1.0);
    EXPECT_TRUE(world.Shown("SideMenu.BlackoutPanel"));
}

}  // namespace

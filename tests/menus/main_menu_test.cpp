// The main menu as the reader sees it: entries built from the server's reply, its failures,
// sliding in and out, and what each entry's tap does and when.
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/scene_manager.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "menus/main_menu.h"
#include "menus/set_main_menu_unit_data.h"
#include "menus/string_ex.h"
#include "tests/menus/menu_fixture.h"

namespace {

using menus_test::CameraCalls;
using menus_test::ContainerSize;
using menus_test::Entries;
using menus_test::Entry;

// Starts the app against a prepared main-menu reply and checks how the menu is built, slides and
// reacts to taps. MainMenuWorld routes the reply, starts the app and lets 0.1 s pass; the entries
// then hang under this container, or the loading indicator still spins because the reply was
// unusable. The reply is first read into the Constant lists and then turned into entry objects,
// and the failure tests tell these two stages apart. Taps go through the entry's own button, and
// delayed effects are checked by advancing the clock to just before and just after they are due.
constexpr const char* kContainer = "MainMenu.ParentContainer";

// The route is set before Start because the menu asks for its entries at start-up and does not ask
// again.
struct MainMenuWorld : test_support::World {
    explicit MainMenuWorld(const std::string& reply) {
        web().Route(Constant::MAINMENU_PATH, {.status = 200, .body = reply});
        Start();
        Advance(0.1);
    }
    MainMenuWorld(std::initializer_list<std::string> entries)
        : MainMenuWorld(R"({"mainMenu":[)" + Join(entries) + "]}") {}

    static std::string Join(std::initializer_list<std::string> parts) {
        std::string joined;
        // The comma goes in front of a part unless nothing has been joined yet: "a" and "b" give
        // "a,b".
        for (const auto& part : parts)
            joined += (joined.empty() ? "" : ",") + part;
        return joined;
    }
    // Taps the entry at `index` of the built menu.
    void Tap(std::size_t index) {
        Entries(*this, kContainer).at(index)->GetComponent<engine::ui::Button>()->Click();
    }
};

TEST(MainMenu, ThreeEntriesAre190ApartWithTheirCaptionsColoursAndLinks) {
    MainMenuWorld world({Entry("Scan", "###scan", "#00adef"),
                         Entry("Shop", "https://shop/x", "FF0000"),
                         Entry("Help", "###intro", "00ff0080")});
    const auto entries = Entries(world, kContainer);
    ASSERT_EQ(entries.size(), 3u);
    // Entry i sits at -10 - 190 * i, and the container checked below is 3 * 190 = 570 high.
    const float ys[] = {-10.0f, -200.0f, -390.0f};
    const char* captions[] = {"Scan", "Shop", "Help"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->transform().localPosition(), glm::vec3(0.0f, ys[i], 0.0f));
        auto* unit = entries[i]->GetComponent<SetMainMenuUnitData>();
        EXPECT_EQ(unit->name_txt->text(), captions[i]);
        EXPECT_EQ(unit->thisIndex, static_cast<int>(i));
        EXPECT_EQ(unit->myURL, Constant::mainMenuLink[i]);
    }
    EXPECT_EQ(ContainerSize(world, kContainer), glm::vec2(100.0f, 570.0f));
    EXPECT_FALSE(world.Shown("MainMenu.loadingAnimation"));
    EXPECT_EQ(world.Object("MainMenu.loadingText").GetComponent<engine::ui::Text>()->text(),
              "Loading main menu...");

    // Colours: normal x1, highlighted x1.3, pressed x1; the other colours as they were.
    const auto& colors = entries[1]->GetComponent<engine::ui::Button>()->colors;
    EXPECT_EQ(colors.normalColor, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    // The factor 1.3 applies to the colour but not to alpha, and the result is not capped at 1.
    // The source "FF0000" also shows that the leading # may be left out.
    EXPECT_EQ(colors.highlightedColor, glm::vec4(1.3f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(colors.pressedColor, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(colors.disabledColor, engine::ui::ColorBlock{}.disabledColor);
    // Eight digits carry alpha in the last pair: 80 hex is 128, so alpha is 128 / 255, about 0.5.
    EXPECT_FLOAT_EQ(entries[2]->GetComponent<engine::ui::Button>()->colors.normalColor.a,
                    128.0f / 255.0f);

    EXPECT_TRUE(world.log.Contains("Get MAIN MENU"));
    EXPECT_EQ(world.web().RequestsTo(Constant::MAINMENU_PATH).size(), 1u);
    EXPECT_EQ(world.web().RequestsTo(Constant::MAINMENU_PATH)[0].url, Constant::MAINMENU_PATH);
}

TEST(MainMenu, AnEmptyArrayBuildsNothingAndStopsTheSpinner) {
    MainMenuWorld world(R"({"mainMenu":[]})");
    EXPECT_TRUE(Entries(world, kContainer).empty());
    // An empty list counts as built: the height becomes 0 * 190 = 0 and the indicator stops. An
    // unusable reply leaves the container at its initial 100 by 100.
    EXPECT_EQ(ContainerSize(world, kContainer), glm::vec2(100.0f, 0.0f));
    EXPECT_FALSE(world.Shown("MainMenu.loadingAnimation"));
}

// Replies that build nothing and leave the loading indicator spinning.
TEST(MainMenu, RepliesThatBuildNothingLeaveTheSpinnerOn) {
    // The failures range from the top level (key absent, an array, not JSON) to a single entry
    // lacking its colour or holding a null link; the outcome is the same for each.
    const std::string replies[] = {
        R"({"mainMenu":""})",
        R"({"other":[]})",
        R"([1,2])",
        "not json",
        R"({"mainMenu":[{"name":"A","link":"###scan"}]})",
        R"({"mainMenu":[{"name":"A","link":null,"color":"#fff"}]})",
        R"({"mainMenu":7})",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        MainMenuWorld world(reply);
        EXPECT_TRUE(Entries(world, kContainer).empty());
        EXPECT_TRUE(world.Shown("MainMenu.loadingAnimation"));
        EXPECT_EQ(ContainerSize(world, kContainer), glm::vec2(100.0f, 100.0f));
    }
}

TEST(MainMenu, AnEntryMissingAKeyKeepsTheEntriesReadBeforeIt) {
    MainMenuWorld world(R"({"mainMenu":[)" + Entry("A", "###scan", "#fff") + R"(,{"name":"B"}]})");
    // A was read into the list before B failed, yet no entry object exists: building starts after
    // the whole array has been read.
    EXPECT_EQ(Constant::mainMenuName, std::vector<std::string>{"A"});
    EXPECT_TRUE(Entries(world, kContainer).empty());
}

TEST(MainMenu, AnUnreadableColourStopsBuildingAtThatEntry) {
    MainMenuWorld world({Entry("A", "###scan", "#00adef"), Entry("B", "###scan", "blue"),
                         Entry("C", "###scan", "#00adef")});
    const auto entries = Entries(world, kContainer);
    // Here the reading succeeds and the building fails. A is finished, B stops at its colour and C
    // is not reached; sizing the container and stopping the indicator come after the last entry,
    // so neither happens.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->GetComponent<SetMainMenuUnitData>()->name_txt->text(), "A");
    EXPECT_EQ(ContainerSize(world, kContainer), glm::vec2(100.0f, 100.0f));
    EXPECT_TRUE(world.Shown("MainMenu.loadingAnimation"));
}

TEST(MainMenu, AFailedFetchIsLoggedAndNotRetried) {
    test_support::World world;
    world.web().Route(Constant::MAINMENU_PATH, {.status = 500, .body = "oops"});
    world.Start();
    world.Advance(5.0);
    // Five seconds have passed, and the one request from start-up is still the only one.
    EXPECT_EQ(world.web().RequestsTo(Constant::MAINMENU_PATH).size(), 1u);
    EXPECT_TRUE(world.log.Contains("HTTP/1.1 500"));
    EXPECT_TRUE(world.Shown("MainMenu.loadingAnimation"));
    EXPECT_FALSE(world.log.Contains("Get MAIN MENU"));
}

TEST(MainMenu, ShowingTwiceSlidesInThenOutAndTheTrackerStaysOff) {
    MainMenuWorld world(R"({"mainMenu":[]})");
    world.Advance(0.5);  // past the start-up's own opening of the menu
    // Puts the menu in a known closed state, so that the next showMenu opens it. The counts are
    // taken as baselines because start-up may already have added to them.
    world.Call("MainMenu.hideMenu");
    const int off_before = CameraCalls(world, "DisableCamera");
    const int on_before = CameraCalls(world, "EnableCamera");
    auto* animation = world.Object("MainMenu.MenuAnimation").GetComponent<engine::Animator>();
    const std::size_t fired_before = animation->Triggers().size();
    world.Call("MainMenu.showMenu");
    world.Advance(0.1);
    world.Call("MainMenu.showMenu");
    world.Advance(0.15);
    // Nothing has happened 0.25 s after the first call, and by 0.35 s the tracker is off: the
    // second call closed the menu but did not cancel the switch-off scheduled by the first.
    EXPECT_EQ(CameraCalls(world, "DisableCamera"), off_before);
    world.Advance(0.1);
    EXPECT_EQ(CameraCalls(world, "DisableCamera"), off_before + 1);
    world.Advance(1.0);
    // Closing the menu through showMenu does not turn the tracker back on, even a second later.
    EXPECT_EQ(CameraCalls(world, "EnableCamera"), on_before);
    const std::vector<std::string> fired(
        animation->Triggers().begin() + static_cast<std::ptrdiff_t>(fired_before),
        animation->Triggers().end());
    EXPECT_EQ(fired, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(world.device().device.screen_orientations_set.back(),
              platform::ScreenOrientation::Portrait);
}

TEST(MainMenu, ScanTurnsTheTrackerOnAtPointThreeSeconds) {
    MainMenuWorld world({Entry("Scan", "###scan", "#fff000")});
    world.Call("MainMenu.showMenu");
    world.Advance(0.5);
    // Hidden by hand so that the tap bringing the logo back can be seen.
    world.Object("MainMenu.ARlogo").SetActive(false);
    world.Tap(0);
    EXPECT_TRUE(world.log.Contains("MAIN MENU CLICK BTN ###scan"));
    EXPECT_TRUE(world.Shown("MainMenu.ARlogo"));
    // 0.28 s is just before the 0.3 s delay and 0.28 + 0.04 = 0.32 s just after it, so the two
    // checks enclose the moment.
    world.Advance(0.28);
    EXPECT_EQ(CameraCalls(world, "EnableCamera"), 0);
    world.Advance(0.04);
    EXPECT_EQ(CameraCalls(world, "EnableCamera"), 1);
    EXPECT_EQ(CameraCalls(world, "SetFocusMode ContinuousAuto"), 1);
    EXPECT_EQ(
        world.Object("MainMenu.MenuAnimation").GetComponent<engine::Animator>()->LastTrigger(),
        "hide");
}

TEST(MainMenu, MarkerlessCoversTheScreenAndLoadsGroundPlaneAtPointThreeSeconds) {
    MainMenuWorld world({Entry("AR", "###markerless", "#fff000")});
    world.Tap(0);
    EXPECT_FALSE(world.Shown("MainMenu.ARlogo"));
    EXPECT_TRUE(world.Shown("MainMenu.WhiteCover"));
    world.Advance(0.28);
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "Main");
    world.Advance(0.04);
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "GroundPlane");
}

TEST(MainMenu, IntroIsShownAtOnceWithTheTrackerOff) {
    MainMenuWorld world({Entry("Help", "###intro", "#fff000")});
    engine::GameObject& intro = world.Object("MainMenu.Intro");
    ASSERT_FALSE(intro.activeSelf());  // the shipped flags hide it behind the menu
    const int off_before = CameraCalls(world, "DisableCamera");
    world.Tap(0);
    // No time is advanced after the tap, so both effects happen inside the click itself, without
    // the 0.3 s delay of scan and markerless.
    EXPECT_TRUE(intro.activeSelf());
    EXPECT_EQ(CameraCalls(world, "DisableCamera"), off_before + 1);
}

// A link that is not one of the app's actions opens in the in-app browser when it is a web,
// mail or phone link; near-misses of an action and other schemes are refused with a log line.
TEST(MainMenu, OtherLinksOpenTheInAppBrowserWithTheMenuBar) {
    // The first two links differ from ###scan by a capital letter and a trailing space; an action
    // has to match exactly.
    MainMenuWorld world({Entry("Near", "###Scan", "#fff000"), Entry("Near2", "###scan ", "#fff000"),
                         Entry("Web", "https://example.test/page", "#fff000"),
                         Entry("File", "file:///etc/passwd", "#fff000"),
                         Entry("Script", "JavaScript:alert(1)", "#fff000"),
                         Entry("Data", "data:text/html,<b>x</b>", "#fff000"),
                         Entry("Mail", "mailto:help@example.test", "#fff000")});
    for (std::size_t i = 0; i < 7; ++i)
        world.Tap(i);
    const auto& pages = world.device().browser.Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].url, "https://example.test/page");
    EXPECT_EQ(pages[0].options.back_button_text, "Back");
    EXPECT_EQ(pages[0].options.bar_color, "#EAEAEA");
    EXPECT_EQ(pages[0].options.text_color, "#000000");
    EXPECT_EQ(pages[0].options.page_title, "");
    EXPECT_EQ(pages[1].url, "mailto:help@example.test");
    // Seven taps give two pages and five refusals: both near misses, file, script and data.
    EXPECT_EQ(world.log.Count("in the browser: only web, mail and phone links are opened"), 5);
    EXPECT_TRUE(world.log.Contains("Not opening \"file:///etc/passwd\""));
    // Runs well past the 0.3 s delay of a real scan, so a near miss taken for one would have
    // turned the tracker on by now.
    world.Advance(1.0);
    EXPECT_EQ(CameraCalls(world, "EnableCamera"), 0);
}

}  // namespace

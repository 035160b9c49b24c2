// The notification list scene: the request, the "groupN" reply laid out as rows, the empty
// list, replies with keys that are not groups, row pictures and the way back.
#include <gtest/gtest.h>

#include "core/constant.h"
#include "engine/animator.h"
#include "engine/scene_manager.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "menus/set_unit_data.h"
#include "tests/support/world.h"

namespace {

// One group of the reply. The description is derived from the title, so "News" must come out as
// "About News" and a mix-up of the two fields would show.
std::string Group(const std::string& date, const std::string& title, const std::string& image) {
    return R"({"date":")" + date + R"(","msg_title":")" + title + R"(","msg_desc":"About )" +
           title + R"(","marker_image":")" + image + R"("})";
}

// Opens the list scene the way the app does, from a started scanner. The route is set before
// anything runs, and 0.1 s is enough for the reply to arrive and the rows to be built.
struct ListWorld : test_support::World {
    explicit ListWorld(const std::string& reply) {
        web().RoutePrefix(Prefix(), {.status = 200, .body = reply});
        Start();
        runtime().scenes().LoadScene("Notification");
        Advance(0.1);
    }
    // Ends at "t=" because the value after it is random, so routes and request counts match by
    // prefix.
    static std::string Prefix() {
        return Constant::BASE_URL + "AppAPIV6.17/get-notification.php?udid=sim-device-0001&t=";
    }
    // Reads the container anew on each call, in child order, which is also the order of the
    // groups.
    std::vector<engine::GameObject*> Rows() {
        std::vector<engine::GameObject*> rows;
        for (auto* child : Object("CreateUnit.ParentContainer").transform().children())
            rows.push_back(&child->gameObject());
        return rows;
    }
    glm::vec2 ContainerSize() {
        return Object("CreateUnit.ParentContainer")
            .GetComponent<engine::ui::RectTransform>()
            ->sizeDelta;
    }
};

TEST(NotificationList, TwoGroupsGiveTwoRows190Apart) {
    ListWorld world(R"({"group1":)" + Group("1 May", "Sale", "img/a.png") + R"(,"group2":)" +
                    Group("2 May", "News", "img/b.png") + "}");
    EXPECT_EQ(world.web().RequestsTo(ListWorld::Prefix()).size(), 1u);
    EXPECT_TRUE(world.log.Contains("Calling: " + ListWorld::Prefix()));
    const auto rows = world.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The first row lies at -10 and the next 190 lower, at -200. The container grows to 2 * 190 =
    // 380, so its height follows the number of rows.
    EXPECT_EQ(rows[0]->transform().localPosition(), glm::vec3(20.0f, -10.0f, 0.0f));
    EXPECT_EQ(rows[1]->transform().localPosition(), glm::vec3(20.0f, -200.0f, 0.0f));
    EXPECT_EQ(world.ContainerSize(), glm::vec2(100.0f, 380.0f));
    auto* second = rows[1]->GetComponent<SetUnitData>();
    EXPECT_EQ(second->date_txt->text(), "2 May");
    EXPECT_EQ(second->msg_txt->text(), "News");
    EXPECT_EQ(second->desc_txt->text(), "About News");
    EXPECT_FALSE(world.Shown("LoadNotifications.NotificationText"));
    // The two animators use differently cased triggers, "Show" for the list and "show" for the
    // header, so the spelling matters.
    EXPECT_EQ(world.Object("CreateUnit.NotificationAnimation")
                  .GetComponent<engine::Animator>()
                  ->LastTrigger(),
              "Show");
    EXPECT_EQ(world.Object("LoadNotifications.HeaderAnimation")
                  .GetComponent<engine::Animator>()
                  ->Triggers()
                  .front(),
              "show");

    // One picture per row, asked for at once; each turns white when it arrives.
    const auto& images = world.device().images.Requests();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].url, Constant::BASE_URL + "img/a.png");
    EXPECT_TRUE(world.log.Contains("URL " + Constant::BASE_URL + "img/b.png"));
    // Grey marks a picture that is still on its way.
    EXPECT_EQ(second->thisImage->color, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    world.device().images.Deliver(Constant::BASE_URL + "img/b.png");
    EXPECT_EQ(second->thisImage->color, glm::vec4(1.0f));
    EXPECT_EQ(second->thisImage->sprite, Constant::BASE_URL + "img/b.png");
    // A picture that fails turns white all the same, keeps the placeholder, one log line.
    auto* first = rows[0]->GetComponent<SetUnitData>();
    // Has to be read before the failure, to prove that the sprite is left as it was.
    const std::string placeholder = first->thisImage->sprite;
    world.device().images.Fail(Constant::BASE_URL + "img/a.png");
    EXPECT_EQ(first->thisImage->color, glm::vec4(1.0f));
    EXPECT_EQ(first->thisImage->sprite, placeholder);
    EXPECT_EQ(
        world.log.Count("Picture " + Constant::BASE_URL + "img/a.png: HTTP/1.1 404 Not Found"), 1);
}

// An empty object, a reply that starts at "group2", an array and text that is not JSON all count
// as an empty list: without "group1" no row is built, even if other groups are present.
TEST(NotificationList, ARepliesWithoutGroupOneShowsTheEmptyText) {
    for (const std::string reply : {"{}", R"({"group2":{"date":"x"}})", "[]", "<html>"}) {
        SCOPED_TRACE(reply);
        ListWorld world(reply);
        EXPECT_TRUE(world.Rows().empty());
        EXPECT_TRUE(world.Shown("LoadNotifications.NotificationText"));
        EXPECT_TRUE(world.log.Contains("No"));
    }
}

// The parsed fields are kept in lists on Constant that outlive the scene. They must start empty on
// each visit, or the second one would find "1 May" twice and build two rows.
TEST(NotificationList, ReenteringTheListFetchesAgainWithoutDuplicateRows) {
    ListWorld world(R"({"group1":)" + Group("1 May", "Sale", "img/a.png") + "}");
    world.runtime().scenes().LoadScene("Notification");
    world.Advance(0.1);
    EXPECT_EQ(world.web().RequestsTo(ListWorld::Prefix()).size(), 2u);
    EXPECT_EQ(world.Rows().size(), 1u);
    EXPECT_EQ(Constant::dateArray, std::vector<std::string>{"1 May"});
}

TEST(NotificationList, KeysThatAreNotGroupsAreSkippedAndNamed) {
    ListWorld world(R"({"status":"ok","group1":)" + Group("d", "A", "a") + R"(,"group2":)" +
                    Group("d", "B", "b") + R"(,"group4":)" + Group("d", "D", "d") + "}");
    // Four keys: groups 1 and 2 are read, "group3" does not exist, "group4" is read as well.
    EXPECT_EQ(world.Rows().size(), 3u);
    EXPECT_EQ(world.log.Count("skipped \"status\""), 1);
    // The total of one shows that the absent "group3" passes without a message; only a key that is
    // present but not a group is named.
    EXPECT_EQ(world.log.Count("skipped"), 1);
}

// A failed request is kept apart from an empty list: neither rows nor the empty text appear, just
// one log line. The world is set up by hand because ListWorld always answers with status 200.
TEST(NotificationList, AFailedRequestBuildsNothing) {
    test_support::World world;
    world.web().RoutePrefix(ListWorld::Prefix(), {.status = 500, .body = "down"});
    world.Start();
    world.runtime().scenes().LoadScene("Notification");
    world.Advance(0.1);
    EXPECT_EQ(world.Object("CreateUnit.ParentContainer").transform().childCount(), 0);
    EXPECT_FALSE(world.Shown("LoadNotifications.NotificationText"));
    EXPECT_EQ(world.log.Count("HTTP/1.1 500"), 1);
}

TEST(NotificationList, BackFadesOutAndLoadsTheScannerAfterOneSecond) {
    ListWorld world("{}");
    world.Call("NotificationScripts.BackToMain");
    EXPECT_FALSE(world.Shown("NotificationScripts.BackBtn"));
    EXPECT_TRUE(world.Shown("NotificationScripts.BlackOut"));
    world.Advance(0.95);
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "Notification");
    world.Advance(0.1);
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "Main");
}

TEST(NotificationList, ThePopupOpensTheListInPlaceOfTheScanner) {
    test_support::World world;
    world.Start();
    world.Call("NotificationScripts.ShowNotificationPopup");
    EXPECT_TRUE(world.Shown("NotificationHandler.NotificationPopup"));
    world.Call("NotificationScripts.GotoNotificationScene");
    // The scene is replaced within the next frame, so one is enough.
    world.Frame();
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "Notification");
    // Confirms that the list replaces the scanner and is not loaded on top of it.
    EXPECT_FALSE(world.runtime().scenes().IsLoaded("Main"));
}

}  // namespace

// The 3D view: the placed model, its "btn1" part, the social buttons and what a press opens and
// reports.
#include <fstream>

#include "core/constant.h"
#include "engine/mesh_filter.h"
#include "engine/physics.h"
#include "engine/ui/image.h"
#include "platform/sim/sim_url_opener.h"
#include "tests/content3d/content3d_fixture.h"
#include "video/script_play.h"
#include "video/video_play_manager.h"

namespace content3d_test {
namespace {

const std::string kUrl = "https://cdn.example/bundles/robot3d";

// Delivers models to the 3D view through a routed bundle URL and reads back what the scene, the
// menu and the URL opener show.
class Object3DHandlerTest : public Content3dTest {
  protected:
    // Each link is {id, platform, URL}, appended to three parallel lists, so one index describes
    // one button across them. A link needs three entries, as they are read without a check. Tests
    // call this before Deliver, because the buttons are set up when the model arrives.
    void SetSocialLinks(const std::vector<std::vector<std::string>>& links) {
        for (const auto& link : links) {
            Constant::socialPlatformIDList.push_back(link[0]);
            Constant::socialPlatformList.push_back(link[1]);
            Constant::socialURLList.push_back(link[2]);
        }
    }
    // Routes the URL again on each call, so a second delivery can serve another model from the
    // same address. The half second of virtual time lets the download and the handover finish
    // before the test goes on.
    void Deliver(const std::string& name, bool with_btn1 = true) {
        world.web().Route(kUrl, {.status = 200, .body = BundleBody({Model(name, with_btn1)})});
        DownloadTo3DView(kUrl, name);
        world.Advance(0.5);
    }
    // Index 0 of the result stands for btnSocial1, since the objects are numbered from 1.
    std::vector<bool> ButtonsShown() {
        std::vector<bool> shown;
        for (int i = 1; i <= 4; ++i)
            shown.push_back(world.Shown("Object3DHandler.btnSocial" + std::to_string(i)));
        return shown;
    }
    // Copies of a model under the anchor (the template held in memory is elsewhere).
    std::vector<engine::GameObject*> PlacedModels(const std::string& name) {
        std::vector<engine::GameObject*> placed;
        for (auto* object : world.runtime().scenes().FindObjectsByName(name)) {
            if (object->transform().IsChildOf(handler().spawnPos->transform()))
                placed.push_back(object);
        }
        return placed;
    }
    engine::Animator& Menu() { return *handler().SocialMenu; }
    const std::vector<std::string>& Opened() { return world.device().url_opener.Opened(); }
};

TEST_F(Object3DHandlerTest, PlacesACopyUnderTheAnchorWithItsTapPartDoubled) {
    // The loading panel is switched on first, so the last check of this test proves that the
    // delivery switched it off.
    world.Object("AppManager").GetComponent<AppManager>()->panel_Loading->SetActive(true);
    Deliver("robot_3d");

    engine::GameObject& model = *handler().objAR;
    EXPECT_EQ(model.name(), "robot_3d");
    EXPECT_EQ(model.transform().parent(), &handler().spawnPos->transform());
    EXPECT_EQ(model.transform().localScale(), glm::vec3(0.028f));
    EXPECT_EQ(model.transform().localPosition(), glm::vec3(0.0f));
    // A model that is inactive in the hierarchy passes only while the anchor itself is inactive;
    // under an active anchor it must be active too.
    EXPECT_TRUE(model.activeInHierarchy() || !handler().spawnPos->activeInHierarchy());
    ASSERT_TRUE(handler().btn1);
    EXPECT_TRUE(handler().btn1->transform().IsChildOf(model.transform()));
    EXPECT_EQ(handler().btn1->transform().localScale(), glm::vec3(2.0f));
    EXPECT_NE(model.GetComponent<engine::MeshFilter>(), nullptr);
    EXPECT_NE(handler().btn1->GetComponent<engine::MeshCollider>(), nullptr);
    EXPECT_NE(handler().btn1->GetComponent<ScriptPlay>(), nullptr);  // its tap animation
    EXPECT_TRUE(world.log.Contains("btn1 FOUND"));
    EXPECT_FALSE(app().panel_Loading->activeSelf());
}

TEST_F(Object3DHandlerTest, TheDemoTenantsRobotArrivesWithItsTapPart) {
    // Binary mode keeps the bundle's bytes unchanged on platforms that translate line ends in text
    // files.
    std::ifstream file(std::string(LUMORA_SOURCE_DIR) + "/demo/tenant/assetbundle_android/robot3d",
                       std::ios::binary);
    const std::string body{std::istreambuf_iterator<char>(file), {}};
    // A file that could not be opened also gives an empty body, so the test stops here and not
    // later at a missing model.
    ASSERT_FALSE(body.empty());
    world.web().Route(kUrl, {.status = 200, .body = body});
    DownloadTo3DView(kUrl, "robot_3d");
    world.Advance(0.5);
    ASSERT_TRUE(handler().objAR);
    EXPECT_EQ(handler().objAR->name(), "robot_3d");
    EXPECT_TRUE(world.log.Contains("btn1 FOUND"));
    EXPECT_TRUE(handler().btn1->transform().IsChildOf(handler().objAR->transform()));
}

TEST_F(Object3DHandlerTest, TheModelSitsOnThePageRecognisedLast) {
    // A page of the device database was found: the model goes onto it, not onto the cloud
    // target, which is not tracked and would never show it.
    auto& page = world.runtime().scenes().ActiveScene().CreateGameObject("robot_page");
    // The page and the flag are both set before the delivery, because the handler chooses the
    // anchor's parent from them.
    VideoPlayManager::Instance->_ImageRecoTarget = page;
    app().isCloudData = false;
    Deliver("robot_3d");
    ASSERT_TRUE(handler().objAR);
    EXPECT_TRUE(handler().objAR->transform().IsChildOf(page.transform()));
    EXPECT_EQ(handler().objAR->transform().localPosition(), glm::vec3(0.0f));

    // A cloud-recognised page next: the anchor goes back to the cloud target.
    app().isCloudData = true;
    // No second delivery happens here: one frame moves the anchor, and the model already placed
    // follows as its child.
    world.Frame();
    EXPECT_TRUE(handler().objAR->transform().IsChildOf(world.Object("ImageTarget").transform()));
    EXPECT_FALSE(handler().objAR->transform().IsChildOf(page.transform()));
}

TEST_F(Object3DHandlerTest, ATapOnAnyColliderInViewPlaysTheTapPart) {
    Deliver("robot");
    ASSERT_TRUE(handler().btn1->activeInHierarchy());
    auto& box = world.runtime().scenes().ActiveScene().CreateGameObject("box");
    box.transform().SetLocalPosition({0, 0, 10});  // straight ahead of the AR camera
    // The box is not part of the model, which shows that the tapped collider need not belong to
    // "btn1".
    box.AddComponent<engine::BoxCollider>();
    world.Frame();
    auto& input = world.runtime().input();
    input.FeedPointerPosition({540, 960});
    // Press and release are fed in separate frames, so the input sees each as a change of its own.
    input.FeedPointerButton(0, true);
    world.Frame();
    input.FeedPointerButton(0, false);
    world.Frame();
    EXPECT_EQ(handler().btn1->GetComponent<engine::Animator>()->Triggers(),
              std::vector<std::string>{"start"});
}

TEST_F(Object3DHandlerTest, AModelWithoutATapPartSaysSo) {
    Deliver("plain", false);
    EXPECT_TRUE(world.log.Contains("btn1 NOT FOUND"));
    EXPECT_FALSE(handler().btn1);
}

TEST_F(Object3DHandlerTest, ThreeLinksShowThreeButtonsAndOpenTheMenuOnce) {
    SetSocialLinks({{"11", "email", "reader@example.com"},
                    {"12", "phone", "+1 555 0100"},
                    {"13", "web", "https:\\/\\/example.com\\/page"}});
    Deliver("robot_3d");

    EXPECT_EQ(ButtonsShown(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(Menu().Triggers(), std::vector<std::string>{"Open"});
    EXPECT_EQ(world.Object("Object3DHandler.btnSocial2").GetComponent<engine::ui::Image>()->sprite,
              "SocialButtons/icon-phone");
    EXPECT_TRUE(world.log.Contains("LENGTH 3"));
    EXPECT_TRUE(world.log.Contains("SOCIAL 1 email : 11"));

    // The space in the marker name must reach the report as %20, giving "page%207".
    Constant::MARKER_NAME = "page 7";
    // Clears the requests made by the delivery, so the count of three below covers just the three
    // presses.
    world.web().ClearRequests();
    world.Call("Object3DHandler.ClickSocial1");
    world.Call("Object3DHandler.ClickSocial2");
    world.Call("Object3DHandler.ClickSocial3");
    EXPECT_EQ(Opened(), (std::vector<std::string>{
                            "mailto:reader@example.com?subject=&body=", "tel://+1 555 0100",
                            "https://example.com/page"}));
    // One trigger came from the "Open" on delivery and one from each of the three presses, 1 + 3 =
    // 4.
    EXPECT_EQ(Menu().Triggers().size(), 4u);
    world.Advance(0.1);
    ASSERT_EQ(world.web().Requests().size(), 3u);
    EXPECT_EQ(world.web().Requests()[0].url,
              Constant::BASE_URL +
                  "AppAPIV6.17/action.php?marker_name=page%207&unique_id=sim-device-0001"
                  "&rebrand_id=Lumora&email=&phone=&iscallin=1&t=0.5&socialID=11");
    // The last 12 characters are compared, the length of "&socialID=13", so the id must end the
    // URL.
    EXPECT_EQ(world.web().Requests()[2].url.substr(world.web().Requests()[2].url.size() - 12),
              "&socialID=13");
}

// The marker is lost before the bundle arrives. The download still completes, but the handler must
// drop the model and leave the buttons hidden even though a link is set.
TEST_F(Object3DHandlerTest, AModelArrivingAfterTheMarkerWasLostGoesAtOnce) {
    SetSocialLinks({{"11", "email", "reader@example.com"}});
    app().isMarkerLost = true;
    Deliver("robot_3d");
    EXPECT_FALSE(handler().objAR);
    EXPECT_EQ(ButtonsShown(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(app().panel_ScanLine->activeSelf());
    // The alert's first frame also puts the scanner into its scanning look ("Show").
    EXPECT_EQ(app().panel_ScanLineAnimation->LastTrigger(), "Show");
    // The handler's own reference is checked before this frame and the scene after it, so a
    // removal that completes with the frame is counted.
    world.Frame();
    EXPECT_TRUE(PlacedModels("robot_3d").empty());
}

TEST_F(Object3DHandlerTest, LosingTheMarkerCancelsReportsInFlightAndRemovesOnlyTheNewestModel) {
    SetSocialLinks({{"11", "web", "https://example.com"}});
    // The reply takes one second, so it is still under way when the marker is lost. Advancing two
    // seconds afterwards passes the moment it would have arrived, so its absence from the log
    // shows the wait was cancelled.
    world.web().RoutePrefix(Constant::BASE_URL + "AppAPIV6.17/action.php",
                            {.status = 200, .body = "reply-from-server", .delay_seconds = 1});
    Deliver("first");
    // The second delivery takes over as the handler's current model while "first" stays under the
    // anchor, so losing the marker removes "second" alone.
    Deliver("second");
    world.Call("Object3DHandler.ClickSocial1");
    world.Call("Object3DHandler.OnTrackinLost");
    world.Advance(2.0);
    EXPECT_FALSE(world.log.Contains("reply-from-server"))
        << "the report's reply was not waited for";
    EXPECT_EQ(PlacedModels("first").size(), 1u);
    EXPECT_TRUE(PlacedModels("second").empty());
    // Counted after the loss, which may itself fire triggers, so the comparison isolates the extra
    // DeleteObject call.
    const auto shown_before = app().panel_ScanLineAnimation->Triggers().size();
    world.Call("Object3DHandler.DeleteObject");  // nothing left to remove: no effect
    EXPECT_EQ(app().panel_ScanLineAnimation->Triggers().size(), shown_before);
}

TEST_F(Object3DHandlerTest, TheMenuClosesFourSecondsAfterItIsAskedTo) {
    world.Call("Object3DHandler.Hide3DSocialMenu");
    // The two steps bracket the four-second delay: nothing at 3.9 s, closed by 3.9 + 0.2 = 4.1 s.
    world.Advance(3.9);
    EXPECT_TRUE(Menu().Triggers().empty());
    world.Advance(0.2);
    EXPECT_EQ(Menu().Triggers(), std::vector<std::string>{"Close"});
    EXPECT_FALSE(handler().isOpen);
}

}  // namespace
}  // namespace content3d_test

// The marker pipeline: a page found as the tracker would report it, through the request, the
// reading of the reply, the premium gate and the dispatch by kind, to a lost page.
#include <gtest/gtest.h>

#include <string>

#include "core/constant.h"
#include "core/web_conventions.h"
#include "device/location_handler.h"
#include "tests/support/scanner_world.h"
#include "video/cylinder_video_play_manager.h"
#include "video/video_play_manager.h"

namespace core_test {
using namespace test_support;  // NOLINT: the scanner world and its effect helpers
namespace {

// Builds a reply around one video path. The extra text lands after the videoData object, so it
// must bring its own leading comma: , "premium": 1 adds a premium member beside videoData. Nothing
// is escaped, so the values must not contain quotes or backslashes.
std::string VideoReply(std::string_view type, std::string_view video_path,
                       std::string_view extra = "") {
    return R"({"error_code": 200, "marker_type": ")" + std::string(type) +
           R"(", "videoData": {"video_path": ")" + std::string(video_path) + R"("})" +
           std::string(extra) + "}";
}

// Base for the marker tests: a started scanner with an empty log. FindPage drives one page from
// the found event to its reply, and CloseContent makes room for another.
class Pipeline : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random value ends up as the t parameter of the request, so a fixed 0.25 makes the
        // whole URL predictable. The source is shared between tests, hence the reset in TearDown.
        core::SetRandomSource([] { return 0.25; });
        world.StartScanner();
        // The helpers count log lines, and start-up has already written some; clearing them makes
        // each count start at zero.
        world.log.Clear();
    }
    void TearDown() override { core::ResetRandomSource(); }

    // As the tracking part does for a device-database page, then one frame for the reply.
    void FindPage(std::string_view name, bool cylinder = false) {
        world.manager().OnTrackingDeviceDBFound(std::string(name), cylinder);
        world.Frame();
        world.Frame();
    }
    // The reader closes the page's video: a flat video playing holds off other pages.
    void CloseContent() {
        world.manager().BtnUnload();
        world.Frame();
    }

    ScannerWorld world;
};

TEST_F(Pipeline, FoundPageSendsTheMarkerInfoRequestWithEveryValueInOrder) {
    // Both coordinates are exact in binary, so they print as 12.5 and -3.25 with no rounding
    // digits.
    LocationHandler::Instance->latitude = 12.5f;
    LocationHandler::Instance->longitude = -3.25f;
    // No frame follows, so the request and the fetching look must come from the call itself, not
    // from a later step.
    world.manager().OnTrackingDeviceDBFound("page 1", false);

    EXPECT_TRUE(world.log.Contains("OnTrackingFound: page 1"));
    // With an empty name the prefix matches a request for whichever marker, so a second,
    // unexpected request would fail the size check.
    const auto sent = world.web().RequestsTo(ScannerWorld::MarkerInfoPrefix(""));
    ASSERT_EQ(sent.size(), 1u);
    // The marker name is escaped in the query, with its space as %20, while the asset URL checked
    // below keeps the plain space.
    EXPECT_EQ(sent[0].url,
              "https://content.lumora-ar.example//AppAPIV6.17/get-marker-info.php?marker_name="
              "page%201&ud_id=sim-device-0001&rebrand_id=Lumora&lat=12.5&long=-3.25&t=0.25");
    EXPECT_EQ(world.manager().assets_url, "https://content.lumora-ar.example/Video/page 1.mp4");
    // Fetching look: the scan line hides (and goes after 1 s), loading shows.
    EXPECT_EQ(world.Triggers("AppManager.panel_ScanLineAnimation").back(), "Hide");
    EXPECT_TRUE(world.Shown("AppManager.panel_Loading"));
    EXPECT_FALSE(world.Shown("AppManager.markerlessBtn"));
    // One frame short of the second the scan line object is still active, which leaves time for
    // its Hide animation.
    world.Advance(1.0 - 1.0 / 60);
    EXPECT_TRUE(world.Shown("AppManager.panel_ScanLine"));
    world.Frame();
    EXPECT_FALSE(world.Shown("AppManager.panel_ScanLine"));
}

TEST_F(Pipeline, ReplyBecomesTheRecordAndTheSocialListsAndReachesTheFlatController) {
    // One platformID is a number and the other a text; both must come out as strings.
    world.RouteMarker("page1", VideoReply("video", "https://cdn.example/p1.mp4", R"(,
        "activity_type": 2, "socialData": {
          "group1": {"platformID": 1, "platform": "facebook", "socialURL": "https://fb/x"},
          "group2": {"platformID": "2", "platform": "web", "socialURL": "https://w"}})"));
    FindPage("page1");

    const MarkerInfo& info = *world.manager().markerInfo;
    EXPECT_EQ(info.assets_name, "page1");
    EXPECT_EQ(info.assets_url, "https://cdn.example/p1.mp4");
    EXPECT_EQ(info.activity_type, 2);
    EXPECT_FALSE(info.isCylinder);
    EXPECT_EQ(Constant::MARKER_NAME, "page1");
    // The three lists run in parallel: entry n of each belongs to the same group, in the order of
    // the reply.
    EXPECT_EQ(Constant::socialPlatformIDList, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Constant::socialPlatformList, (std::vector<std::string>{"facebook", "web"}));
    EXPECT_EQ(Constant::socialURLList, (std::vector<std::string>{"https://fb/x", "https://w"}));
    EXPECT_EQ(FlatVideoGotCount(world, "https://cdn.example/p1.mp4"), 1);
    // The controller must hold the manager's current record, which is how it knows what it is
    // playing.
    EXPECT_EQ(VideoPlayManager::Instance->markerInfo, world.manager().markerInfo);
    EXPECT_EQ(LeadArmedCount(world, "page1"), 1);
}

TEST_F(Pipeline, RecordTakesTheTargetFoundLastNotTheOneAskedFor) {
    world.RouteMarker("page1", VideoReply("video", "https://cdn.example/p1.mp4"));
    world.manager().OnTrackingDeviceDBFound("page1", false);
    // The name changes between request and reply. The record takes the name the manager holds when
    // the reply is read, while its content still comes from the reply for page1.
    world.manager().assets_name = "page2";  // a newer page found before the reply
    world.Frame();
    world.Frame();
    EXPECT_EQ(world.manager().markerInfo->assets_name, "page2");
    EXPECT_EQ(Constant::MARKER_NAME, "page2");
}

// One marker type and page shape with the receiver expected for it. The text after "model:" is the
// URL the model must be requested with.
struct DispatchCase {
    const char* marker_type;
    bool cylinder;
    const char* expected;  // "flat", "cylinder", "model:<url>", "none"
};

// Pipeline is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class Dispatch : public Pipeline, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, GoesByTheLowerCasedMarkerType) {
    const DispatchCase& c = GetParam();
    const std::string video = "https://cdn.example/v.mp4";
    world.RouteMarker("page1", VideoReply(c.marker_type, video));
    FindPage("page1", c.cylinder);

    const std::string expected = c.expected;
    // Both controllers are checked in each case, so content sent to the wrong one, or to both,
    // fails as well.
    EXPECT_EQ(FlatVideoGotCount(world, video), expected == "flat" ? 1 : 0);
    EXPECT_EQ(CylinderVideoGotCount(world, video), expected == "cylinder" ? 1 : 0);
    // The prefix is six characters long, so substr(6) leaves the URL alone. In the other cases no
    // download may start.
    if (expected.starts_with("model:"))
        EXPECT_EQ(ModelRequestedCount(world, expected.substr(6), "page1"), 1);
    else
        EXPECT_EQ(world.log.Count("AssetDownloader.DownloadAssets"), 0);
    EXPECT_EQ(LeadArmedCount(world, "page1"), 1);  // armed for every kind, known or not
}

// For video and device the page's cylinder flag picks the controller, whatever the case of the
// letters: "video" without it goes flat, "VIDEO" with it goes to the cylinder. An unknown or empty
// type starts nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Dispatch,
    ::testing::Values(
        DispatchCase{"video", false, "flat"}, DispatchCase{"Video", false, "flat"},
        DispatchCase{"VIDEO", true, "cylinder"}, DispatchCase{"cylinder", true, "cylinder"},
        DispatchCase{"device", false, "flat"}, DispatchCase{"Device", true, "cylinder"},
        // "3D" exactly takes the URL formed from the target; "3d" keeps the reply's video path.
        DispatchCase{"3D", false, "model:https://content.lumora-ar.example/Video/page1.mp4"},
        DispatchCase{"3d", false, "model:https://cdn.example/v.mp4"},
        DispatchCase{"panorama", false, "none"}, DispatchCase{"", false, "none"}));

TEST_F(Pipeline, CylinderDispatchUnloadsTheFlatControllerFirstAndViceVersa) {
    world.RouteMarker("page", VideoReply("video", "https://cdn.example/p.mp4"));
    FindPage("page");
    // Without a playing flat video the unload checked below would prove nothing, so the test stops
    // here if there is none.
    ASSERT_TRUE(VideoPlayManager::Instance->isVideoPlaying);

    world.RouteMarker("can", VideoReply("cylinder", "https://cdn.example/c.mp4"));
    // The flat video is still playing, yet this page is not held off: the busy check looks at the
    // cylinder controller, which is idle.
    FindPage("can", true);
    EXPECT_FALSE(VideoPlayManager::Instance->isVideoPlaying);  // the flat video was unloaded
    EXPECT_EQ(CylinderVideoPlayManager::Instance->markerInfo, world.manager().markerInfo);
    EXPECT_TRUE(CylinderVideoPlayManager::Instance->isVideoPlaying);

    world.RouteMarker("page", VideoReply("video", "https://cdn.example/p.mp4"));
    // The held record is now the can's, so the page is requested again, and its flat video must
    // stop the cylinder one.
    FindPage("page");
    EXPECT_FALSE(CylinderVideoPlayManager::Instance->isVideoPlaying);
    EXPECT_EQ(VideoPlayManager::Instance->markerInfo, world.manager().markerInfo);
}

TEST_F(Pipeline, PlainHttpAssetUrlsAreUsedAsHttps) {
    const struct {
        const char* given;
        const char* used;
    } cases[] = {
        {"http://cdn.example/a.mp4", "https://cdn.example/a.mp4"},
        {"https://cdn.example/b.mp4", "https://cdn.example/b.mp4"},
        {"http://a.example/?next=http://b.example/", "https://a.example/?next=https://b.example/"}};
    for (const auto& c : cases) {
        // The URL doubles as the marker name, so each round finds a new page and cannot be served
        // from the record held before.
        world.RouteMarker(c.given, VideoReply("video", c.given));
        FindPage(c.given);
        EXPECT_EQ(world.manager().markerInfo->assets_url, c.used);
        EXPECT_EQ(FlatVideoGotCount(world, c.used), 1) << c.given;
        CloseContent();
    }
}

TEST_F(Pipeline, HeldNonPremiumMarkerIsServedAgainWithoutARequest) {
    world.RouteMarker("page1", VideoReply("video", "https://cdn.example/p1.mp4"));
    FindPage("page1");
    // The same page may be found again while its video plays. The held record is used, so the
    // controller receives the video twice after a single request.
    FindPage("page1");
    EXPECT_EQ(world.MarkerRequests(), 1);
    EXPECT_EQ(FlatVideoGotCount(world, "https://cdn.example/p1.mp4"), 2);

    world.RouteMarker("page2", VideoReply("video", "https://cdn.example/p2.mp4"));
    CloseContent();
    FindPage("page2");
    CloseContent();
    FindPage("page1");  // the cache holds one record: page1 is asked for again
    // The three requests are page1, page2 and page1 again, because page2's record had taken the
    // place of the first.
    EXPECT_EQ(world.MarkerRequests(), 3);
}

TEST_F(Pipeline, PremiumWithoutSessionAsksToSubscribeUntilTheReaderLogsIn) {
    world.RouteMarker("gold",
                      VideoReply("video", "https://cdn.example/g.mp4", R"(, "premium": 1)"));
    FindPage("gold");

    // The gate stops the dispatch and the lead, but the record and the marker name are still
    // stored, as the checks below show.
    EXPECT_TRUE(LoginAlertShown(world, "Attention",
                                "This is premium content. Please subscribe to access."));
    EXPECT_TRUE(world.Shown("AppManager.panel_Alert"));
    EXPECT_EQ(AnyContentDispatchedCount(world), 0);
    EXPECT_EQ(LeadArmedCount(world, "gold"), 0);
    EXPECT_EQ(world.manager().markerInfo->assets_url, "https://cdn.example/g.mp4");
    EXPECT_EQ(world.manager().markerInfo->assets_name, "gold");
    EXPECT_EQ(Constant::MARKER_NAME, "gold");
    EXPECT_EQ(world.MarkerRequests(), 1);
    EXPECT_TRUE(world.Shown("AppManager.panel_Loading"));  // gated: as the found step left it

    // Found again while still logged out: the held premium record is asked for again, with
    // the scanning look restored meanwhile.
    FindPage("gold");
    EXPECT_EQ(world.MarkerRequests(), 2);
    EXPECT_EQ(world.Triggers("AppManager.panel_ScanLineAnimation").back(), "Show");

    // The session is added without a restart: the gate has to read it when the page is found, not
    // at start-up.
    world.prefs().SetString("SESSIONID", "session-42-abcdef");
    FindPage("gold");
    // Even with a session a held premium record is not reused, so this find sends a third request
    // before the video is dispatched.
    EXPECT_EQ(world.MarkerRequests(), 3);
    EXPECT_EQ(FlatVideoGotCount(world, "https://cdn.example/g.mp4"), 1);
}

// Which controllers are playing, the kind and name of the page found next, and whether that page
// may go ahead.
struct BusyCase {
    const char* name;
    bool flat_playing;
    bool cylinder_playing;
    bool found_is_cylinder;
    const char* found;
    bool processed;
};

class BusyCheck : public Pipeline, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyCheck, LooksAtTheControllerOfTheFoundKind) {
    const BusyCase& c = GetParam();
    world.RouteMarker("page1", VideoReply("video", "https://cdn.example/p1.mp4"));
    world.RouteMarker("page2", VideoReply("video", "https://cdn.example/p2.mp4"));
    // This makes page1 the held record, so in the cases "page1" means the same page again and
    // "page2" another one.
    FindPage("page1");
    // The playing flags are set by hand, because the wanted combinations need not arise from
    // page1's own video.
    VideoPlayManager::Instance->isVideoPlaying = c.flat_playing;
    CylinderVideoPlayManager::Instance->isVideoPlaying = c.cylinder_playing;
    world.log.Clear();
    // Processing a page adds a trigger to the scan line's animation, so a larger number afterwards
    // means it was not held off.
    const auto hides = world.Triggers("AppManager.panel_ScanLineAnimation").size();

    // OnTrackingFound has no argument for the kind and goes by isCylinder, so the flag must be set
    // before the call.
    world.manager().isCylinder = c.found_is_cylinder;
    world.manager().OnTrackingFound(c.found);
    // The line is logged for each page found, also for one that is then ignored.
    EXPECT_TRUE(world.log.Contains(std::string("OnTrackingFound: ") + c.found));
    EXPECT_EQ(world.Triggers("AppManager.panel_ScanLineAnimation").size() > hides, c.processed);
    // A processed page leaves one of two traces: page1 is served from the held record and logs
    // SetMarkerInfo, page2 sends the second request after page1's.
    EXPECT_EQ(world.log.Count("SetMarkerInfo") > 0 || world.MarkerRequests() == 2, c.processed);
}

// A page is held off only when its own kind of controller plays a different page. With a cylinder
// playing, flat page2 goes ahead but cylinder page2 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusyCheck,
    ::testing::Values(BusyCase{"FlatPlayingOtherFlatFound", true, false, false, "page2", false},
                      BusyCase{"FlatPlayingSameFound", true, false, false, "page1", true},
                      BusyCase{"CylinderPlayingFlatFound", false, true, false, "page2", true},
                      BusyCase{"CylinderPlayingOtherCylinderFound", false, true, true, "page2",
                               false},
                      BusyCase{"NothingPlaying", false, false, false, "page2", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The type in the held record, the manager's cylinder flag, and whether the loss must reach the
// cylinder controller.
struct LostCase {
    const char* marker_type;
    bool cylinder;
    bool to_cylinder;
};

class LostRouting : public Pipeline, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostRouting, GoesToTheControllerOfTheType) {
    const LostCase& c = GetParam();
    // Type and flag are set directly on the manager, so no page has to be requested first.
    world.manager().markerInfo->marker_type = c.marker_type;
    world.manager().isCylinder = c.cylinder;
    // The arguments play no part in the routing: each case passes true, yet "Video" with the flag
    // off must go to the flat controller.
    world.manager().OnTrackingDeviceDBLost("ignored", true);
    EXPECT_EQ(LostReportedToCylinder(world), c.to_cylinder ? 1 : 0);
    EXPECT_EQ(LostReportedToFlat(world), c.to_cylinder ? 0 : 1);
    EXPECT_TRUE(world.manager().isMarkerLost);
}

// The cylinder controller hears of the loss when the type is video or cylinder, in whatever letter
// case, and the flag is set. Other types go to the flat one. This differs from the dispatch for
// "device" with the flag set: its content goes to the cylinder, its loss to the flat controller.
INSTANTIATE_TEST_SUITE_P(Types, LostRouting,
                         ::testing::Values(LostCase{"video", true, true},
                                           LostCase{"Video", false, false},
                                           LostCase{"CYLINDER", true, true},
                                           LostCase{"device", true, false},
                                           LostCase{"3d", true, false}, LostCase{"", true, false}));

TEST_F(Pipeline, InfoArrivingAfterTheLossOfAHiddenVideoShowsNothing) {
    // The extra text repeats videoData with the hide flag in it, and the test depends on that
    // second object being read.
    world.RouteMarker("page1", VideoReply("video", "https://cdn.example/p1.mp4",
                                          R"(, "videoData": {"shouldVideoHideOnMarkerLost": true,
                                               "video_path": "https://cdn.example/p1.mp4"})"));
    world.manager().OnTrackingDeviceDBFound("page1", false);
    // The page is lost before a frame has run, so the reply can only arrive after the loss.
    world.manager().OnTrackingLost();
    world.Frame();
    world.Frame();

    EXPECT_EQ(AnyContentDispatchedCount(world), 0);
    EXPECT_EQ(LeadArmedCount(world, "page1"), 0);
    // With nothing to show, the scanning look must return: scan line, markerless button and no
    // loading panel.
    EXPECT_EQ(world.Triggers("AppManager.panel_ScanLineAnimation").back(), "Show");
    EXPECT_TRUE(world.Shown("AppManager.markerlessBtn"));
    EXPECT_FALSE(world.Shown("AppManager.panel_Loading"));
}

TEST_F(Pipeline, BackToScanningRestoresTheLookAndUnloadsThroughTheRightController) {
    world.manager().ShowScanningAnimation();
    EXPECT_TRUE(world.log.Contains("ShowScanningAnimation()"));
    EXPECT_EQ(world.Triggers("AppManager.panel_ScanLineAnimation").back(), "Show");
    EXPECT_TRUE(world.Shown("AppManager.markerlessBtn"));
    EXPECT_FALSE(world.Shown("AppManager.panel_Loading"));
    // The fixture has found no cylinder page, so the unload goes through the flat controller's
    // button.
    EXPECT_EQ(UnloadedThroughFlatButton(world), 1);

    // The flag alone decides the route: the same unload now goes to the cylinder controller.
    world.manager().isCylinder = true;
    world.manager().BtnUnload();
    EXPECT_EQ(UnloadedThroughCylinderButton(world), 1);
}

struct BadReply {
    const char* name;
    std::string body;
    int status;
};

class BadReplies : public Pipeline, public ::testing::WithParamInterface<BadReply> {};

// A bad reply must leave the earlier record as it was, start no content and write exactly one
// error line.
TEST_P(BadReplies, EndTheStepWithAnErrorLineAndReplaceNothing) {
    world.RouteMarker("page1", VideoReply("video", "https://cdn.example/p1.mp4"));
    FindPage("page1");
    // A reference to the record itself, so the test can see both a replaced record and one changed
    // in place.
    const MarkerInfoRef held = world.manager().markerInfo;
    // The flat video of page1 would otherwise hold off page2, and the bad reply would never be
    // requested.
    CloseContent();
    // Page1 has already logged a dispatch, so the log is cleared to count page2's lines alone.
    world.log.Clear();

    world.RouteMarker("page2", GetParam().body, GetParam().status);
    FindPage("page2");

    EXPECT_EQ(world.manager().markerInfo, held);
    EXPECT_EQ(held->assets_name, "page1");
    EXPECT_EQ(AnyContentDispatchedCount(world), 0);
    EXPECT_EQ(LeadArmedCount(world, "page2"), 0);
    int errors = 0;
    for (const auto& line : world.log.Lines())
        errors += line.level == engine::LogLevel::Error ? 1 : 0;
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(world.Shown("AppManager.panel_Loading"));  // the Fetching look stays
}

// The string is opened and never closed, so a parser has to read the whole body before it can tell
// that the reply is broken.
std::string Huge(std::size_t bytes) {
    return R"({"marker_type": "video", "message": ")" + std::string(bytes, 'x');  // unterminated
}

// The replies fail at different points: wrong outer shape, no JSON, a group without its socialURL,
// a text where premium is a number elsewhere, and an error status with an empty body. The large
// one carries 3 x 1,048,576 bytes of filler. The nested one opens 200,000 arrays and must end in
// an error line too, not in exhausted stack space.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadReplies,
    ::testing::Values(
        BadReply{"NotAnObject", "[1, 2, 3]", 200}, BadReply{"NotJson", "<html>oops</html>", 200},
        BadReply{"GroupMissingAValue",
                 R"({"marker_type": "video", "socialData": {"group1": {"platformID": 1,
                     "platform": "web"}}})",
                 200},
        BadReply{"WrongTypedMember", R"({"marker_type": "video", "premium": "yes"})", 200},
        BadReply{"SeveralMegabytes", Huge(3u << 20), 200},
        BadReply{"DeepNesting", std::string(200000, '['), 200}, BadReply{"NotFound", "", 404},
        BadReply{"ServerError", "", 500}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace core_test

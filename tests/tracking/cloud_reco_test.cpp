// Cloud recognition: what a search result's metadata sets, the restricted-content alert, and
// holding and releasing the recognised page on the template target.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/constant.h"
#include "engine/ui/text.h"
#include "leads/call_in_opt_in_controller.h"
#include "scanner/app_manager.h"
#include "tests/tracking/tracking_world.h"
#include "tracking/cloud_reco_event_handler.h"
#include "tracking/cloud_reco_trackable_event_handler.h"

namespace tracking_test {
namespace {

// Fixture that has the scanner running and its camera on before each test body, so that a raised
// cloud result reaches the handler. The helpers push a result in at the tracker and read the
// outcome from the tracker's call record, the log and AppManager.
class CloudReco : public TrackingWorld {
  protected:
    void SetUp() override {
        StartScanner();
        // Needed because a result that arrives with the camera off is dropped, as the last test
        // here shows.
        CameraOn();
    }
    CloudRecoEventHandler& handler() {
        return *world.Object("CloudRecognition").GetComponent<CloudRecoEventHandler>();
    }
    void Recognise(const std::string& page, std::optional<std::string> metadata) {
        tracker().RaiseCloudResult({page, std::move(metadata)});
    }
    // Matches a whole entry of the call record, page and target name together. The record is not
    // cleared between table rows, so each row needs a page name of its own.
    bool Tracked(const std::string& page) {
        const auto& calls = tracker().Calls();
        return std::find(calls.begin(), calls.end(),
                         "TrackCloudResult " + page + " on ImageTarget") != calls.end();
    }
};

// One row of the metadata table. The loop writes "-" beforehand, because an empty string is itself
// an expected result: the row "||" sets assets_url to "".
struct MetadataCase {
    const char* label;
    std::string metadata;
    bool cylinder;            // AppManager.isCylinder before the result
    std::string assets_url;   // after ("-" = untouched)
    std::string assets_name;  // after ("-" = untouched)
    std::string type;         // sAssetsType
    bool tracked;
    bool restricted;
};

TEST_F(CloudReco, MetadataDecidesTheContentAddressAndWhetherThePageIsTracked) {
    const std::string base = Constant::BASE_URL;
    // Fields are split at "|" into type, value and permission. A third field of 0 restricts the
    // page; 1, an empty field or a missing one lets it through. With no separator the page is
    // neither tracked nor restricted. For 3d the address uses a cleaned, lower-case name
    // ("Big_Ship 7" gives big_ship7), while assets_name keeps the name as sent.
    const MetadataCase cases[] = {
        {"3d, cleaned name", "3d|My Model-2|1", false, base + "assetbundle_android/mymodel2",
         "My Model-2", "3d", true, false},
        {"3d keeps underscores", "3d|Big_Ship 7", false, base + "assetbundle_android/big_ship7",
         "Big_Ship 7", "3d", true, false},
        {"3d, non-ASCII dropped", "3d|Ünïcode_Model", false,
         base + "assetbundle_android/ncode_model", "Ünïcode_Model", "3d", true, false},
        {"video on a flat page, two fields", "video|https://cdn.example/v.mp4", false,
         "https://cdn.example/v.mp4", "-", "video", true, false},
        {"video on a cylinder sets nothing", "video|https://cdn.example/v.mp4|1", true, "-", "-",
         "video", true, false},
        {"restricted", "video|https://cdn.example/v.mp4|0", false, "-", "-", "video", false, true},
        {"extra fields: the third still decides", "3d|ship|0|extra", false, "-", "-", "3d", false,
         true},
        {"extra fields, allowed", "video|https://cdn.example/w.mp4|1|x|y", false,
         "https://cdn.example/w.mp4", "-", "video", true, false},
        {"empty fields", "||", false, "", "-", "", true, false},
        {"no separator", "3d", false, "-", "-", "3d", false, false},
        {"empty metadata", "", false, "-", "-", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AppManager& app = *AppManager::Instance;
        app.assets_url = "-";
        app.assets_name = "-";
        app.isCylinder = c.cylinder;
        world.log.Clear();
        // Starts each row with the finder scanning, since a stopped finder drops results.
        tracker().StartCloudRecognition();
        Recognise(std::string("page-") + c.label, c.metadata);
        EXPECT_TRUE(world.log.Contains("Metadata\t" + c.metadata));
        EXPECT_TRUE(world.log.Contains(std::string("TargetName\tpage-") + c.label));
        // The raw string is kept whole, even for a restricted page or empty metadata.
        EXPECT_EQ(handler().sBundleUrl, c.metadata);
        EXPECT_EQ(handler().sAssetsType, c.type);
        EXPECT_EQ(app.assets_url, c.assets_url);
        EXPECT_EQ(app.assets_name, c.assets_name);
        EXPECT_EQ(Tracked(std::string("page-") + c.label), c.tracked);
        EXPECT_EQ(world.Shown("CallInOptInController.panel_AlertPopUp"), c.restricted);
        if (c.restricted) {
            EXPECT_EQ(world.Object("CallInOptInController.txtAlertMsg")
                          .GetComponent<engine::ui::Text>()
                          ->text(),
                      "Content Restricted!");
        }
        // Closes the alert before the next row. Left open by a restricted row, it would fail the
        // panel check of the allowed row that follows.
        CallInOptInController::Instance->BtnOk_Alert();
    }
}

TEST_F(CloudReco, AResultWithoutMetadataIsIgnored) {
    // Absent metadata differs from empty metadata: the empty string in the table above is still
    // logged and stored, while nullopt ends with its own message.
    Recognise("bare", std::nullopt);
    EXPECT_TRUE(world.log.Contains("Target metadata not available."));
    EXPECT_FALSE(Tracked("bare"));
}

TEST_F(CloudReco, AHeldPageStopsTheFinderAndItsLossRestartsRecognition) {
    EXPECT_TRUE(tracker().IsCloudScanning());
    Recognise("book-12", "video|https://cdn.example/b.mp4");
    // The recognised page sits on the template object, so the status is set on ImageTarget while
    // the found call carries the page's name, book-12.
    See("ImageTarget", TargetStatus::Tracked);
    AppManager& app = *AppManager::Instance;
    EXPECT_EQ(FoundCalls("book-12"), 1);
    EXPECT_EQ(app.assets_name, "book-12");
    EXPECT_TRUE(app.isCloudData);
    EXPECT_FALSE(app.isCylinder);
    EXPECT_EQ(app.assets_url, "https://cdn.example/b.mp4");
    EXPECT_TRUE(world.log.Contains("Found"));
    EXPECT_FALSE(tracker().IsCloudScanning());

    world.log.Clear();
    Recognise("other", "video|https://cdn.example/o.mp4");
    EXPECT_TRUE(world.log.Contains("dropped: cloud recognition is stopped"));
    EXPECT_FALSE(Tracked("other"));

    See("ImageTarget", TargetStatus::Limited);  // tracked to limited counts as lost
    EXPECT_TRUE(world.log.Contains("Lost"));
    EXPECT_TRUE(PipelineHoldsALostPage());
    EXPECT_TRUE(tracker().IsCloudScanning());
    // Losing the page also empties the list of recognised results, so the restarted search begins
    // with none held.
    EXPECT_TRUE(tracker().RecognisedResults().empty());
}

TEST_F(CloudReco, AfterStopTrackingTheHeldPageReachesNothingUntilStartTracking) {
    Recognise("book-12", "video|https://cdn.example/b.mp4");
    auto& target = *world.Object("ImageTarget").GetComponent<CloudRecoTrackableEventHandler>();
    // Called after the result has arrived, so the page is already on the target and what is cut is
    // the way from its status changes to the pipeline.
    target.StopTracking();
    EXPECT_TRUE(world.log.Contains("CloudReco StopTracking()"));
    See("ImageTarget", TargetStatus::Tracked);
    See("ImageTarget", TargetStatus::NoPose);
    EXPECT_EQ(FoundCalls("book-12"), 0);
    EXPECT_FALSE(PipelineHoldsALostPage());

    target.StartTracking();
    target.StartTracking();  // registering twice still reports once
    // The target was left at NoPose above, so Tracked is a fresh change and has to be reported.
    See("ImageTarget", TargetStatus::Tracked);
    EXPECT_EQ(FoundCalls("book-12"), 1);
}

TEST_F(CloudReco, ResultsWhileTheCameraIsOffAreDropped) {
    world.Call("StartTracker.Stop_Tracker");
    Recognise("book-12", "video|https://cdn.example/b.mp4");
    EXPECT_TRUE(
        world.log.Contains("AR tracker: cloud result 'book-12' dropped: the AR camera is off"));
    // The handler stores the raw metadata of a result it receives, so an empty field shows that
    // this one never got there.
    EXPECT_EQ(handler().sBundleUrl, "");
}

}  // namespace
}  // namespace tracking_test

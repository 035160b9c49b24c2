// The host tracker's cloud finder against a stand-in recognition service over TLS: queries
// paced on the frame clock with never two in flight, a failed query or picture fetch asked
// again at the next slot, each page raised once, and a tracked result followed on the template
// target from the picture the service names.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/support/tls_test_server.h"
#include "tests/vision/vision_fixture.h"

namespace vision_test {
namespace {

class CloudQueryTest : public VisionTrackerTest {
  protected:
    void SetUp() override {
        VisionTrackerTest::SetUp();
        std::vector<unsigned char> png;
        cv::imencode(".png", PagePicture("cloud_only_page"), png);
        picture_ = std::string(png.begin(), png.end());
        server_.Http().Post("/cloud/v1/recognize", [this](const httplib::Request& request,
                                                          httplib::Response& response) {
            const int running = ++in_flight_;
            bool first = false;
            {
                std::lock_guard lock(mutex_);
                first = queries_ == 0;
                max_in_flight_ = std::max(max_in_flight_, running);
                ++queries_;
                bodies_ok_ &= request.get_header_value("Content-Type") == "image/jpeg" &&
                              request.get_param_value("rebrand_id") == "Lumora" &&
                              request.get_param_value("ud_id") == "device-1";
            }
            if (first) {
                response.status = 500;  // the first query fails
            } else {
                response.set_content(nlohmann::json({{"target", "cloud_only_page"},
                                                     {"metadata", "video|clip.mp4|1"},
                                                     {"width", 20.0},
                                                     {"picture", server_.Url("/picture.png")}})
                                         .dump(),
                                     "application/json");
            }
            --in_flight_;
        });
        server_.Http().Get("/picture.png",
                           [this](const httplib::Request&, httplib::Response& response) {
                               if (++picture_requests_ <= picture_failures_) {
                                   response.status = 503;
                                   return;
                               }
                               response.set_content(picture_, "image/png");
                           });
        server_.Start();
        tracker_.SetCloudService({.content_server = server_.Url("/"),
                                  .ca_file = certificates_.ca_file.string(),
                                  .rebrand_id = "Lumora",
                                  .device_id = "device-1"});
        result_watch_ =
            tracker_.CloudResult().Add([this](const platform::CloudSearchResult& result) {
                results_.push_back(result.target_name + " " + result.metadata.value_or("-"));
                tracker_.TrackCloudResult(result, "ImageTarget");  // as the app's handler does
            });
        status_watch_ =
            tracker_.SubscribeStatus("ImageTarget", [this](const platform::TargetStatusChange& c) {
                steps_.push_back({c.target, c.current, now_});
            });
    }

    lumora::feed::FeedRenderer PageFeed(double seconds) {
        lumora::feed::FeedScript script;
        script.fps = 10;
        script.seconds = seconds;
        script.pages = {FeedPageOf("cloud_only_page", {{0, 0, 0, 40}, {seconds, 1, 0, 40, 5}})};
        return lumora::feed::FeedRenderer(script);
    }

    test_support::TestCertificates certificates_ = test_support::TestCertificates::Make("cloud");
    test_support::TlsTestServer server_{certificates_};
    std::string picture_;
    std::atomic<int> in_flight_{0};
    std::mutex mutex_;
    int max_in_flight_ = 0;
    bool bodies_ok_ = true;
    int queries_ = 0;
    std::atomic<int> picture_requests_{0};
    int picture_failures_ = 0;  // the first picture requests answered 503
    std::vector<std::string> results_;
    engine::Subscription result_watch_;
    engine::Subscription status_watch_;
};

TEST_F(CloudQueryTest, PacedQueriesRetryAfterAFailureAndTheResultIsTrackedOnTheTemplate) {
    tracker_.StartCloudRecognition();
    Play(PageFeed(2.0));
    // 20 frames, a query every half second on the frame clock, one at a time; the failure at
    // 0 s is asked again at the next slot, whose answer is raised once although the later
    // queries name the page again.
    EXPECT_EQ(queries_, 4);
    EXPECT_EQ(max_in_flight_, 1);
    EXPECT_TRUE(bodies_ok_);
    EXPECT_EQ(results_, std::vector<std::string>{"cloud_only_page video|clip.mp4|1"});
    const auto statuses = StatusesOf("ImageTarget");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), platform::TargetStatus::Detected);
    EXPECT_EQ(scripted_.FindTarget("ImageTarget")->tracked_page, "cloud_only_page");
}

TEST_F(CloudQueryTest, AFailedPictureFetchIsAskedAgainAtTheNextSlotNotEveryFrame) {
    picture_failures_ = 2;
    tracker_.StartCloudRecognition();
    Play(PageFeed(2.5));
    // The result arrives with the frame at 0.6 s and its picture is asked for then; the two
    // failures are asked again half a second after each (1.2 s, 1.8 s), not on the next
    // frames, and the page is followed on the template target once the third fetch is in.
    EXPECT_EQ(picture_requests_, 3);
    EXPECT_EQ(max_in_flight_, 1);
    ASSERT_FALSE(steps_.empty());
    EXPECT_EQ(steps_.front().status, platform::TargetStatus::Detected);
    EXPECT_GE(steps_.front().time, 1.9 - 1e-9);
}

TEST_F(CloudQueryTest, NothingIsAskedWhileTheFinderIsStopped) {
    tracker_.StartCloudRecognition();
    tracker_.StopCloudRecognition();
    Play(PageFeed(1.0));
    EXPECT_EQ(queries_, 0);
    EXPECT_TRUE(results_.empty());
}

}  // namespace
}  // namespace vision_test

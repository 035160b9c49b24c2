// Cloud recognition on the demo tenant's content server, over TLS: pages of its cloud
// collection named in camera frames, anything else answered with nothing, and the limits a
// device's queries meet; the collection's cache across restarts and concurrent recognition.

#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "platform/host/cloud_query.h"
#include "server/cloud/cloud_api.h"
#include "server/cloud/cloud_collection.h"
#include "server/cloud/grey_picture.h"
#include "server/content/content_folder.h"
#include "tests/server/server_fixture.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_art.h"

namespace server_test {
namespace {

using nlohmann::json;

// The file must exist: imread reports a failed read by returning an empty Mat, and ViewOf divides
// by the picture's column count.
cv::Mat CloudPicture(const std::string& file) {
    return cv::imread((DemoTenant() / "cloud" / file).string(), cv::IMREAD_COLOR);
}

// A 640 x 480 camera view of `picture`, a page 20 units wide at `distance`, tilted a little.
cv::Mat ViewOf(const cv::Mat& picture, double distance) {
    lumora::feed::FeedScript script;
    script.seconds = 0.1;
    lumora::feed::FeedPage page;
    page.name = "page";
    page.picture = picture;
    // Keeps the picture's proportions: 600 columns by 848 rows gives a height of 20 * 848 / 600,
    // about 28.3 units.
    page.height = 20.0 * picture.rows / picture.cols;
    // Both keys hold the same pose, so the page stands still and the view depends on the distance
    // alone.
    page.keys = {{.t = 0, .x = 1, .y = -1, .z = distance, .yaw = 12, .pitch = -8, .roll = 4},
                 {.t = 1, .x = 1, .y = -1, .z = distance, .yaw = 12, .pitch = -8, .roll = 4}};
    script.pages = {page};
    cv::Mat grey;
    cv::cvtColor(lumora::feed::FeedRenderer(script).Render(0).image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

class CloudRecognitionTest : public ServerTest {
  protected:
    // The tenant and device go into the query string unescaped, so pass only characters that are
    // valid in a URL. Queries are limited per device, which is why the tests use device names of
    // their own: a shared name could use up another test's allowance.
    static httplib::Result Ask(const std::string& body, const std::string& device,
                               const std::string& tenant = "Lumora") {
        return Content()->Post("/cloud/v1/recognize?rebrand_id=" + tenant + "&ud_id=" + device,
                               body, "image/jpeg");
    }
    static std::string Jpeg(const cv::Mat& grey) { return platform::EncodeCloudQuery(grey); }
};

TEST_F(CloudRecognitionTest, NamesTheCollectionsPageWithItsMetadataAndPicture) {
    ASSERT_EQ(Server().CloudPages(), 3);
    const auto result = Ask(Jpeg(ViewOf(CloudPicture("page_video_continue.jpg"), 45)), "dev-a");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json reply = json::parse(result->body);
    EXPECT_EQ(reply["target"], "page_video_continue");
    // The expected text is built at run time because the metadata in the reply contains the
    // address of the running server.
    EXPECT_EQ(reply["metadata"],
              "video|" + Server().ContentServerUrl() + "Video/page_video_loop.mp4|1");
    EXPECT_DOUBLE_EQ(reply["width"].get<double>(), 0.21);
    const std::string picture = reply["picture"];
    ASSERT_EQ(picture, Server().ContentServerUrl() + "cloud/v1/pictures/page_video_continue.jpg");

    const auto fetched = Content()->Get("/cloud/v1/pictures/page_video_continue.jpg");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    // The picture must arrive byte for byte as it is on disk, not decoded and encoded again.
    EXPECT_EQ(fetched->body, FileBytes(DemoTenant() / "cloud" / "page_video_continue.jpg"));
    // Descriptions stay private, and nothing outside the collection is reachable.
    EXPECT_EQ(Content()->Get("/cloud/v1/pictures/page_video_continue.json")->status, 404);
    // %2F is an encoded slash, so the name decodes to ../accounts.json, one folder above the
    // pictures.
    EXPECT_EQ(Content()->Get("/cloud/v1/pictures/..%2Faccounts.json")->status, 404);
}

TEST_F(CloudRecognitionTest, AnswersNothingForAPageOutsideTheCollection) {
    // This page has plenty of detail but matches nothing in the collection, while the flat grey
    // frame below has no detail to compare. Both are ordinary answers: status 200 and a null
    // target, with no other key.
    const cv::Mat stranger = lumora::feed::MakePageArt("a page nobody registered", 600, 848);
    const auto page_view = Ask(Jpeg(ViewOf(stranger, 45)), "dev-b");
    ASSERT_TRUE(page_view);
    EXPECT_EQ(page_view->status, 200);
    EXPECT_EQ(json::parse(page_view->body), json({{"target", nullptr}}));

    const cv::Mat blank(480, 640, CV_8U, cv::Scalar(128));
    const auto empty_view = Ask(Jpeg(blank), "dev-b");
    ASSERT_TRUE(empty_view);
    EXPECT_EQ(json::parse(empty_view->body), json({{"target", nullptr}}));
}

TEST_F(CloudRecognitionTest, RefusesOtherTenantsAndBadFrames) {
    const std::string small = Jpeg(cv::Mat(120, 160, CV_8U, cv::Scalar(90)));
    const auto plain_jpeg = [](int rows, int cols) {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", cv::Mat(rows, cols, CV_8U, cv::Scalar(90)), bytes);
        return std::string(bytes.begin(), bytes.end());
    };
    // Past the server's body cap, and past the cloud's own limit below it.
    const auto junk_jpeg = [](std::size_t bytes) {
        std::string body(bytes, '\xff');
        body[1] = '\xd8';
        return body;
    };
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"another tenant", "?rebrand_id=Other&ud_id=dev-c", small, 404},
        {"no device", "?rebrand_id=Lumora", small, 400},
        {"not a JPEG", "?rebrand_id=Lumora&ud_id=dev-c", "GIF89a....", 400},
        {"wider than allowed", "?rebrand_id=Lumora&ud_id=dev-d", plain_jpeg(480, 700), 400},
        {"larger than the server takes", "?rebrand_id=Lumora&ud_id=dev-e", junk_jpeg(70 * 1024),
         413},
        {"larger than a query may be", "?rebrand_id=Lumora&ud_id=dev-e",
         junk_jpeg(server::CloudLimits{}.max_query_bytes + 1), 413},
        {"one row", "?rebrand_id=Lumora&ud_id=dev-f", plain_jpeg(1, 640), 400},
        {"one column", "?rebrand_id=Lumora&ud_id=dev-f", plain_jpeg(480, 1), 400},
        {"a strip too thin for features", "?rebrand_id=Lumora&ud_id=dev-g",
         plain_jpeg(server::CloudApi::kMinQuerySide - 1, 640), 400},
        {"the thinnest strip looked at", "?rebrand_id=Lumora&ud_id=dev-g",
         plain_jpeg(server::CloudApi::kMinQuerySide, 640), 200},
    };
    for (const auto& c : cases) {
        const auto result = Content()->Post("/cloud/v1/recognize" + c.path, c.body, "image/jpeg");
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
    }
}

TEST_F(CloudRecognitionTest, ADeviceAskingTooFastIsToldToWait) {
    const std::string frame = Jpeg(cv::Mat(120, 160, CV_8U, cv::Scalar(60)));
    // A burst of four passes. The bucket refills at two a second on the server's own clock, so
    // a slow machine may see a fifth or sixth pass before the refusal; while each query takes
    // under 0.4 s the bucket empties within twenty.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Ask(frame, "dev-hasty")->status, 200) << i;
    int status = 200;
    std::string retry_after;
    for (int i = 0; i < 16 && status != 429; ++i) {
        const auto reply = Ask(frame, "dev-hasty");
        ASSERT_TRUE(reply);
        status = reply->status;
        retry_after = reply->get_header_value("Retry-After");
    }
    EXPECT_EQ(status, 429);
    EXPECT_EQ(retry_after, "1");
    EXPECT_EQ(Ask(frame, "dev-patient")->status, 200);
}

// The statuses a bare cloud API with `limits` answers to queries from 127.0.0.1, each from a
// device and forwarded for an address ("" = no X-Forwarded-For).
std::vector<int> Statuses(const server::CloudLimits& limits,
                          const std::vector<std::pair<std::string, std::string>>& queries) {
    const server::CloudCollection collection;
    const server::ContentFolder content(DemoTenant(), {});
    server::CloudApi api(collection, content, "Lumora", "https://content/", limits);
    httplib::Server http;
    api.Install(http);
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { http.listen_after_bind(); });
    while (!http.is_running())
        std::this_thread::yield();
    httplib::Client client("127.0.0.1", port);
    const std::string frame = platform::EncodeCloudQuery(cv::Mat(120, 160, CV_8U, 60));
    std::vector<int> statuses;
    for (const auto& [device, forwarded] : queries) {
        httplib::Headers headers;
        if (!forwarded.empty())
            headers.emplace("X-Forwarded-For", forwarded);
        const auto result = client.Post("/cloud/v1/recognize?rebrand_id=Lumora&ud_id=" + device,
                                        headers, frame, "image/jpeg");
        statuses.push_back(result ? result->status : -1);
    }
    http.stop();
    serving.join();
    return statuses;
}

// The device id is the client's own choice: fresh ids from one address still meet that
// address's bucket, and a device refused takes no token from its address.
TEST(CloudRateLimit, FreshDeviceIdsFromOneAddressMeetTheAddressLimit) {
    const server::CloudLimits limits{
        .device_burst = 2, .address_burst = 4, .address_per_second = 0.01};
    // "same" passes twice and is refused twice without spending the address's tokens; two
    // fresh ids use up the address's burst and the third is refused.
    EXPECT_EQ(Statuses(limits, {{"same", ""},
                                {"same", ""},
                                {"same", ""},
                                {"same", ""},
                                {"fresh-1", ""},
                                {"fresh-2", ""},
                                {"fresh-3", ""}}),
              (std::vector<int>{200, 200, 429, 429, 200, 200, 429}));
}

// Behind a trusted proxy each reader's forwarded address has its own bucket; anyone else's
// X-Forwarded-For is no way around the limit.
TEST(CloudRateLimit, OnlyATrustedProxyNamesTheReadersAddress) {
    server::CloudLimits limits{.address_burst = 1, .address_per_second = 0.01};
    const std::vector<std::pair<std::string, std::string>> queries = {
        {"a", "10.1.1.1"}, {"b", "10.1.1.1"}, {"c", "spoofed, 10.2.2.2"}};
    EXPECT_EQ(Statuses(limits, queries), (std::vector<int>{200, 429, 429}));
    limits.trusted_proxies = {"127.0.0.1"};
    EXPECT_EQ(Statuses(limits, queries), (std::vector<int>{200, 429, 200}));
}

TEST(CloudCollectionCache, ARestartReusesTheFeaturesAndARenewedPictureIsRecomputed) {
    // Works on a copy, since the test overwrites a picture and the demo tenant must stay as it is
    // for the other tests.
    const auto content = FreshDataDir("cloud-content");
    const auto data = FreshDataDir("cloud-data");
    std::filesystem::create_directories(content);
    std::filesystem::copy(DemoTenant(), content, std::filesystem::copy_options::recursive);
    // The server is local to the lambda and is destroyed on return, so each call is a full start
    // and stop over the same two folders. The pair is the number of pages and how many of them had
    // their features computed.
    const auto start = [&] {
        server::ContentServer server({.content_dir = content, .data_dir = data});
        server.Start();
        return std::pair{server.CloudPages(), server.CloudPagesComputed()};
    };
    EXPECT_EQ(start(), (std::pair{3, 3}));
    EXPECT_EQ(start(), (std::pair{3, 0}));
    cv::imwrite((content / "cloud" / "Globe.jpg").string(),
                lumora::feed::MakePageArt("a new globe page", 300, 424));
    // Only the overwritten Globe.jpg is computed again; the other two pages still come from the
    // cache.
    EXPECT_EQ(start(), (std::pair{3, 1}));
    std::filesystem::remove_all(content);
    std::filesystem::remove_all(data);
}

// A cloud folder of generated pages, loaded straight into a collection.
class CloudCollectionLoad : public ::testing::Test {
  protected:
    void TearDown() override {
        std::filesystem::remove_all(cloud_);
        std::filesystem::remove_all(cache_);
    }
    void AddPages(int from, int to) {
        for (int i = from; i < to; ++i)
            AddPage("page" + std::to_string(i), Picture(i));
    }
    void AddPage(const std::string& name, const cv::Mat& picture) {
        std::filesystem::create_directories(cloud_);
        std::string metadata = "m:";
        metadata += name;  // appended: GCC 12 warns falsely on "m" + string
        cv::imwrite((cloud_ / (name + ".jpg")).string(), picture);
        std::ofstream(cloud_ / (name + ".json"))
            << json({{"picture", name + ".jpg"}, {"metadata", metadata}, {"width", 0.2}}).dump();
    }
    static cv::Mat Picture(int i) {
        return lumora::feed::MakePageArt("collection page " + std::to_string(i), 300, 424);
    }
    std::unique_ptr<server::CloudCollection> Load(server::CloudLoadReport& report,
                                                  const std::filesystem::path& index = {},
                                                  const std::filesystem::path& cache = {}) {
        return server::CloudCollection::Load(
            cloud_, cache.empty() ? cache_ : cache, [](std::string s) { return s; }, &report,
            index);
    }
    static std::string Named(const server::CloudCollection& collection, const cv::Mat& frame) {
        const auto match = collection.Recognise(frame);
        return match ? match->page->target : "nothing";
    }

    std::filesystem::path cloud_ = FreshDataDir("cloud-load-pages");
    std::filesystem::path cache_ = FreshDataDir("cloud-load-cache");
};

TEST_F(CloudCollectionLoad, TheVocabularyIsKeptAndANewOneTrainedWhenTheCollectionOutgrowsIt) {
    AddPages(0, 2);
    server::CloudLoadReport report;
    auto collection = Load(report);
    EXPECT_EQ(report.pages, 2);
    EXPECT_EQ(report.computed, 2);
    EXPECT_TRUE(report.vocabulary_trained);
    EXPECT_EQ(Named(*collection, ViewOf(Picture(1), 45)), "page1");

    collection = Load(report);
    EXPECT_EQ(report.computed, 0);
    EXPECT_FALSE(report.vocabulary_trained);
    EXPECT_EQ(Named(*collection, ViewOf(Picture(0), 45)), "page0");

    // More than four times the pages it was trained on: a new vocabulary, and the cached
    // pages' words are found again under it.
    AddPages(2, 9);
    collection = Load(report);
    EXPECT_EQ(report.pages, 9);
    EXPECT_EQ(report.computed, 7);
    EXPECT_TRUE(report.vocabulary_trained);
    EXPECT_EQ(Named(*collection, ViewOf(Picture(0), 45)), "page0");
    EXPECT_EQ(Named(*collection, ViewOf(Picture(8), 45)), "page8");

    // A damaged cache is computed again, not trusted.
    std::ofstream(cache_ / "index" / "vocabulary.bin", std::ios::trunc)
        << "LMCLVOC1 and then noise";
    std::ofstream(cache_ / "page3.features", std::ios::trunc) << "not features";
    collection = Load(report);
    EXPECT_EQ(report.computed, 1);
    EXPECT_TRUE(report.vocabulary_trained);
    EXPECT_EQ(Named(*collection, ViewOf(Picture(3), 45)), "page3");
}

// Instances behind one front share the index folder: the first builds it, the next maps it
// without computing anything, and only a renewed or new page joins it later.
TEST_F(CloudCollectionLoad, InstancesShareOneIndexAndOnlyWhatChangedJoinsIt) {
    const auto shared = FreshDataDir("cloud-load-shared-index");
    const auto other_cache = FreshDataDir("cloud-load-other-cache");
    AddPages(0, 3);
    server::CloudLoadReport report;
    auto first = Load(report, shared);
    EXPECT_EQ(report.indexed, 3);
    auto second = Load(report, shared, other_cache);
    EXPECT_EQ(report.computed, 0);
    EXPECT_EQ(report.indexed, 0);
    EXPECT_EQ(Named(*second, ViewOf(Picture(1), 45)), "page1");

    cv::imwrite((cloud_ / "page2.jpg").string(), Picture(7));
    std::filesystem::remove(cloud_ / "page0.json");
    auto renewed = Load(report, shared, other_cache);
    EXPECT_EQ(report.pages, 2);
    EXPECT_EQ(report.computed, 1);
    EXPECT_EQ(report.indexed, 1);
    EXPECT_EQ(Named(*renewed, ViewOf(Picture(7), 45)), "page2");
    EXPECT_EQ(Named(*renewed, ViewOf(Picture(2), 45)), "nothing");
    EXPECT_EQ(Named(*renewed, ViewOf(Picture(0), 45)), "nothing");
    EXPECT_EQ(Named(*renewed, ViewOf(Picture(1), 45)), "page1");
    std::filesystem::remove_all(shared);
    std::filesystem::remove_all(other_cache);
}

// A page far from the camera, in the frame the app sends (480 pixels wide, JPEG): the
// query's own octaves, the first one enlarged, still meet the coarse keypoints a page is kept
// with, and the few that match by descriptor place the page well enough to find the others
// where the fit puts them. At 150 units the page is about 43 by 61 pixels of the 480 by 360
// frame.
TEST_F(CloudCollectionLoad, AFarPageInTheFrameTheAppSendsIsNamed) {
    AddPages(0, 3);
    server::CloudLoadReport report;
    const auto collection = Load(report);
    for (const double distance : {45.0, 90.0, 130.0, 150.0}) {
        const cv::Mat sent =
            server::DecodeGreyJpeg(platform::EncodeCloudQuery(ViewOf(Picture(2), distance)),
                                   server::CloudApi::kMaxQuerySide);
        EXPECT_EQ(Named(*collection, sent), "page2") << "at " << distance;
    }
}

// Pages that share print: a page half of which another repeats is named for its own view and
// the other for its; two pages printed alike explain a view equally well, and neither is named.
TEST_F(CloudCollectionLoad, APageIsNamedOnlyWhenItExplainsClearlyMoreThanAnyOther) {
    const cv::Mat whole = Picture(0);
    cv::Mat half_shared = whole.clone();
    const cv::Rect lower(0, whole.rows / 2, whole.cols, whole.rows - whole.rows / 2);
    Picture(5)(lower).copyTo(half_shared(lower));
    AddPage("whole", whole);
    AddPage("half-shared", half_shared);
    AddPage("printed", Picture(1));
    AddPage("reprinted", Picture(1));
    server::CloudLoadReport report;
    const auto collection = Load(report);
    EXPECT_EQ(Named(*collection, ViewOf(whole, 45)), "whole");
    EXPECT_EQ(Named(*collection, ViewOf(half_shared, 45)), "half-shared");
    EXPECT_EQ(Named(*collection, ViewOf(Picture(1), 45)), "nothing");
}

TEST_F(CloudCollectionLoad, ServerWorkersRecogniseAtTheSameTime) {
    AddPages(0, 4);
    server::CloudLoadReport report;
    const auto collection = Load(report);
    std::vector<cv::Mat> views;
    // The distances are 40, 43, 46 and 49, so the views differ in scale as well as in page.
    for (int i = 0; i < 4; ++i)
        views.push_back(ViewOf(Picture(i), 40 + 3 * i));
    const cv::Mat stranger = ViewOf(lumora::feed::MakePageArt("not in it", 300, 424), 45);
    // Two workers over the same views in opposite orders, answering what one alone would.
    const auto worker = [&](bool reversed, std::vector<std::string>& named) {
        for (int k = 0; k < 4; ++k) {
            const int i = reversed ? 3 - k : k;
            // Answers are stored by page and not by the order of asking: at k = 0 one worker fills
            // slot 0 and the other slot 3. Both lists can then be compared with the same expected
            // one.
            named[static_cast<std::size_t>(i)] =
                Named(*collection, views[static_cast<std::size_t>(i)]);
            named[4] = Named(*collection, stranger);
        }
    };
    // Each thread writes only to its own list, sized beforehand, so the lists need no lock and the
    // collection is all that the threads share.
    std::vector<std::string> first(5);
    std::vector<std::string> second(5);
    std::thread a(worker, false, std::ref(first));
    std::thread b(worker, true, std::ref(second));
    // Both threads must have ended before the lists are read.
    a.join();
    b.join();
    const std::vector<std::string> expected = {"page0", "page1", "page2", "page3", "nothing"};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

}  // namespace
}  // namespace server_test

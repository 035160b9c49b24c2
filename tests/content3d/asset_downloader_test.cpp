// The bundle downloader as the reader and the server see it: requests, the cache folder, the
// progress panel, the message panel and the usage reports.
#include <fstream>

#include "content3d/cache_file_name.h"
#include "core/constant.h"
#include "engine/ui/image.h"
#include "tests/content3d/content3d_fixture.h"
#include "tests/support/files.h"

namespace content3d_test {
namespace {

// Drives the downloader against scripted web routes and checks what a reader and a server would
// notice: models delivered, panels, log lines, requests and files in the cache folder. A test sets
// a route, calls Download, lets simulated time pass and then looks at the results. The `delivered`
// list and the recorded requests grow through a test, so counts are totals unless the test clears
// them. Waits are chosen around the downloader's own delays, so changing a delay there can shift
// what a check sees here.
const std::string kUrl = "https://cdn.example/bundles/robot";

using test_support::ReadFile;

// Adds a watch on the progress panel to the shared fixture, for downloads short enough that the
// panel may be gone again by the time a test looks.
class AssetDownloaderTest : public Content3dTest {
  protected:
    // Runs frames until `seconds` have passed, noting whether the progress panel ever showed.
    bool ProgressShownWithin(double seconds) {
        bool shown = false;
        // The condition returns false each time, so the run lasts the full time. It serves only to
        // look at the panel on the way and remember a single sighting.
        world.runtime().RunUntil(
            [&] {
                shown = shown || world.Shown("AssetDownloader.panel_Progress");
                return false;
            },
            seconds);
        return shown;
    }
};

TEST_F(AssetDownloaderTest, FetchesOnceThenDeliversFromTheCacheWithAReportEachTime) {
    // Two models whose names differ only in case share one bundle. The cache file is "robot" for
    // both, so the second download finds the first one's file, yet each request gets the model
    // with its exact spelling.
    const std::string body = BundleBody({Model("Robot"), Model("robot", false)});
    world.web().Route(kUrl, {.status = 200, .body = body});

    Download(kUrl, "Robot", "Robot");
    EXPECT_TRUE(ProgressShownWithin(0.5));
    EXPECT_EQ(delivered, std::vector<std::string>{"Robot"});
    EXPECT_FALSE(world.Shown("AssetDownloader.panel_Progress"));
    EXPECT_EQ(ReadFile(CacheFolder() / "robot"), body);
    EXPECT_TRUE(world.log.Contains("start downloading assetbundle\t" + kUrl));
    EXPECT_TRUE(world.log.Contains(
        "<color=green> Sucess :</color> File successfully downloaded and saved to " +
        (CacheFolder() / "robot").string()));

    // Another URL, the same name in other letters: the cached file answers, with no request.
    world.web().ClearRequests();
    Download("https://cdn.example/elsewhere", "robot", "robot");
    // Delivery from the cache waits 0.1 s. At 0.05 s nothing new has arrived; the next 0.1 s
    // carries the clock past the wait.
    world.Advance(0.05);
    EXPECT_EQ(delivered.size(), 1u) << "delivered before its 0.1 s wait";
    EXPECT_FALSE(ProgressShownWithin(0.1));
    EXPECT_EQ(delivered, (std::vector<std::string>{"Robot", "robot"}));
    world.Advance(0.1);
    // The list was cleared after the first download, so the single request left is the second
    // delivery's usage report, with no fetch beside it.
    ASSERT_EQ(world.web().Requests().size(), 1u);
    EXPECT_EQ(world.web().Requests()[0].url, UsageReport("robot"));
    EXPECT_EQ(RequestsContaining("registerUser.php").size(), 1u);
}

TEST_F(AssetDownloaderTest, ReportsEveryDeliveredModelInTheMarkerlessForm) {
    world.web().Route(kUrl, {.status = 200, .body = BundleBody({Model("Robot")})});
    Download(kUrl, "Robot", "Robot Catalogue Item");
    world.Advance(0.5);
    // The report carries the third argument of Download, not the model's name, with its spaces
    // escaped as %20.
    EXPECT_EQ(RequestsContaining("registerUser.php"),
              std::vector<std::string>{UsageReport("Robot%20Catalogue%20Item")});
}

TEST_F(AssetDownloaderTest, AFileThatIsNoBundleIsDeletedAndFetchedAgain) {
    std::filesystem::create_directories(CacheFolder());
    // Plants an error page where the cached bundle would be. The downloader tries it first, fails
    // to open it, deletes it and only then asks the server, which explains the single request.
    std::ofstream(CacheFolder() / "robot") << "<html>502 Bad Gateway</html>";
    world.web().Route(kUrl, {.status = 200, .body = BundleBody({Model("Robot")})});

    Download(kUrl, "Robot");
    world.Advance(1.0);
    EXPECT_TRUE(world.log.Contains("<color=red> Error :</color>Failed to load AssetBundle!"));
    EXPECT_EQ(RequestsContaining(kUrl).size(), 1u);
    EXPECT_EQ(delivered, std::vector<std::string>{"Robot"});
}

TEST_F(AssetDownloaderTest, A404RestartsWithTheProgressPanelUpAndGivesUpAfterThreeOpens) {
    world.web().Route(kUrl, {.status = 404, .body = "not here"});
    Download(kUrl, "Robot");

    world.Advance(0.1);
    EXPECT_EQ(RequestsContaining(kUrl).size(), 1u);
    EXPECT_TRUE(world.log.Contains("Error Found HTTP/1.1 404 Not Found"));
    EXPECT_TRUE(world.log.Contains("Current Scene : Main"));
    // The body of a 404 answer must not stay in the cache, or a later download would take it for
    // the bundle.
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "robot"));
    // At 0.3 s in all, the first open has failed and the restart has sent a second request. The
    // progress panel stays up and no alert shows yet, because attempts remain.
    world.Advance(0.2);
    EXPECT_TRUE(world.log.Contains("<color=red> Error :</color>Failed to load AssetBundle!"));
    EXPECT_EQ(RequestsContaining(kUrl).size(), 2u) << "restarted 0.1 s after the failed open";
    EXPECT_TRUE(world.Shown("AssetDownloader.panel_Progress"));
    EXPECT_FALSE(world.Shown("AssetDownloader.panel_Alert"));

    // By 1.3 s the third open has failed too, which ends the attempts: the progress panel gives
    // way to the alert.
    world.Advance(1.0);
    EXPECT_EQ(RequestsContaining(kUrl).size(), 3u);
    EXPECT_EQ(world.log.Count("Failed to load AssetBundle!"), 3);
    EXPECT_FALSE(world.Shown("AssetDownloader.panel_Progress"));
    EXPECT_TRUE(world.Shown("AssetDownloader.panel_Alert"));
    EXPECT_EQ(Text("AssetDownloader.txtTitle"), AssetDownloader::kFailedTitle);
    EXPECT_EQ(Text("AssetDownloader.txtDiscription"), AssetDownloader::kFailedMessage);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(RequestsContaining("registerUser.php").empty());
    // What a desk terminal shows (warnings and errors): one line per attempt, then the end.
    // (The first attempt shares its frames with the scanner's own unrouted requests.)
    std::vector<std::vector<std::string>> attempts;
    // Splits the log into attempts. A "start downloading" line opens a new group, lines before the
    // first one are dropped, and Info lines are left out.
    for (const auto& line : world.log.Lines()) {
        if (line.text.starts_with("start downloading assetbundle"))
            attempts.emplace_back();
        else if (!attempts.empty() && line.level != engine::LogLevel::Info)
            attempts.back().push_back(line.text);
    }
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[1], std::vector<std::string>{"HTTP/1.1 404 Not Found"});
    ASSERT_EQ(attempts[2].size(), 2u);
    EXPECT_EQ(attempts[2][0], "HTTP/1.1 404 Not Found");
    // Finding the text at position 0 means the line starts with it; whatever follows is left
    // unchecked.
    EXPECT_EQ(attempts[2][1].rfind("giving up on " + kUrl + " after 3 failed opens", 0), 0u);

    // Long enough for the alert to close by itself, and the request count shows that giving up is
    // final.
    world.Advance(3.0);
    EXPECT_FALSE(world.Shown("AssetDownloader.panel_Alert"));
    EXPECT_EQ(RequestsContaining(kUrl).size(), 3u);
}

// A server that stalls past the deadline is not asked twice more: the message comes after one.
TEST_F(AssetDownloaderTest, ATimedOutFetchGivesUpAfterItsFirstOpen) {
    // The route reports both a transport error and a timeout. The timeout sets this apart from the
    // 404 case, which gets three opens.
    world.web().Route(kUrl, {.transport_error = "Operation too slow", .timed_out = true});
    Download(kUrl, "Robot");
    world.Advance(1.0);
    EXPECT_EQ(RequestsContaining(kUrl).size(), 1u);
    EXPECT_EQ(world.log.Count("Failed to load AssetBundle!"), 1);
    EXPECT_TRUE(world.log.Contains("giving up on " + kUrl + " after 1 failed opens"));
    EXPECT_TRUE(world.Shown("AssetDownloader.panel_Alert"));
    EXPECT_EQ(Text("AssetDownloader.txtTitle"), AssetDownloader::kFailedTitle);
}

// A bundle without the named model is not kept: once the server mends it, the next scan
// fetches the mended file and delivers.
TEST_F(AssetDownloaderTest, ABundleWithoutTheModelIsRemovedSoAMendedOneIsFetched) {
    world.web().Route(kUrl, {.status = 200, .body = BundleBody({Model("Other")})});
    Download(kUrl, "Robot");
    world.Advance(1.0);
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "robot"));
    EXPECT_TRUE(world.Shown("AssetDownloader.panel_Alert"));

    world.web().Route(kUrl, {.status = 200, .body = BundleBody({Model("Robot")})});
    Download(kUrl, "Robot");
    world.Advance(1.0);
    // One request per Download call: a bundle that opens but lacks the model is not retried the
    // way a failed open is, and removing its file is what makes the second call fetch.
    EXPECT_EQ(RequestsContaining(kUrl).size(), 2u);
    EXPECT_EQ(delivered, std::vector<std::string>{"Robot"});
}

// Names of 251 to 255 bytes (and longer) are cached under a shortened name and reused.
TEST_F(AssetDownloaderTest, LongNamesAreCachedAndReused) {
    // Common file systems limit a single name to 255 bytes, so the 300-byte name cannot be used as
    // a file name at all.
    for (std::size_t length : {251u, 255u, 300u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'r');
        const std::string url = kUrl + std::to_string(length);
        world.web().Route(url, {.status = 200, .body = BundleBody({Model(name)})});
        delivered.clear();
        Download(url, name);
        world.Advance(0.5);
        Download(url, name);
        world.Advance(0.5);
        EXPECT_EQ(delivered, (std::vector<std::string>{name, name}));
        // Two deliveries from one request show that the shortened name comes out the same both
        // times.
        EXPECT_EQ(RequestsContaining(url).size(), 1u);
    }
}

TEST_F(AssetDownloaderTest, ARestartStopsTheOtherDownloadsAndContinuesOnlyTheFailedOne) {
    world.web().Route(kUrl, {.status = 404});
    world.web().Route("https://cdn.example/slow",
                      {.status = 200, .body = BundleBody({Model("Slow")}), .delay_seconds = 5});
    Download("https://cdn.example/slow", "Slow");
    Download(kUrl, "Robot");
    // The slow answer would arrive after 5 s, so after 8 s an empty list shows that the restart
    // dropped that download. Its single request shows that it was not started again.
    world.Advance(8.0);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(RequestsContaining("https://cdn.example/slow").size(), 1u);
}

TEST_F(AssetDownloaderTest, ABundleWithoutTheNamedModelHandsNothingOver) {
    world.web().Route(kUrl, {.status = 200, .body = BundleBody({Model("Other")})});
    Download(kUrl, "Robot");
    world.Advance(0.5);
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(world.Shown("AssetDownloader.panel_Progress"));
    EXPECT_TRUE(world.Shown("AssetDownloader.panel_Alert"));
    // The file itself is valid, so there is no restart: one request, an alert, and no usage
    // report, since nothing was delivered.
    EXPECT_EQ(RequestsContaining(kUrl).size(), 1u);
    EXPECT_TRUE(RequestsContaining("registerUser.php").empty());
}

TEST_F(AssetDownloaderTest, ProgressShowsHalfwayAndFinishedAsWholePercentages) {
    world.web().Route(kUrl,
                      {.status = 200, .body = BundleBody({Model("Robot")}), .delay_seconds = 2});
    Download(kUrl, "Robot");
    world.Advance(1.0);
    // The answer takes 2 s, so after 1 s the download is halfway. The fill is compared with a
    // tolerance because time advances in frames; once finished it must be exactly 1.
    EXPECT_EQ(Text("AssetDownloader.txtProgress"), "50%");
    auto* fill = world.Object("AssetDownloader.imgProgress").GetComponent<engine::ui::Image>();
    EXPECT_NEAR(fill->fillAmount, 0.5f, 1e-4f);
    EXPECT_TRUE(world.Shown("AssetDownloader.panel_Progress"));
    world.Advance(1.5);
    EXPECT_EQ(Text("AssetDownloader.txtProgress"), "100%");
    EXPECT_EQ(fill->fillAmount, 1.0f);
    EXPECT_EQ(delivered, std::vector<std::string>{"Robot"});
}

TEST_F(AssetDownloaderTest, ClearingTwiceSaysClearedThenEmptyAndTheNextRequestFetchesAgain) {
    world.web().Route(kUrl, {.status = 200, .body = BundleBody({Model("Robot")})});
    Download(kUrl, "Robot");
    world.Advance(0.5);
    ASSERT_TRUE(std::filesystem::exists(CacheFolder() / "robot"));

    world.Call("AssetDownloader.RemoveAllAssets");
    EXPECT_FALSE(std::filesystem::exists(CacheFolder()));
    EXPECT_TRUE(world.log.Contains("CACHE CLEARED !!!!"));
    EXPECT_TRUE(world.Shown("AssetDownloader.panel_Alert"));
    EXPECT_EQ(Text("AssetDownloader.txtTitle"), "Cache Cleared!");
    EXPECT_EQ(Text("AssetDownloader.txtDiscription"),
              "All downloaded content has been removed from memory.");
    // The alert closes by itself within 2.1 s, so the second clear below has to raise its own
    // message.
    world.Advance(2.1);
    EXPECT_FALSE(world.Shown("AssetDownloader.panel_Alert"));

    world.Call("AssetDownloader.RemoveAllAssets");
    EXPECT_EQ(Text("AssetDownloader.txtTitle"), "All clear!");
    EXPECT_EQ(Text("AssetDownloader.txtDiscription"), "Cache is empty.");
    // The count stays at 1, so clearing an empty cache shows its panel but logs nothing.
    EXPECT_EQ(world.log.Count("CACHE CLEARED !!!!"), 1);

    Download(kUrl, "Robot");
    world.Advance(0.5);
    // Two fetches in all, because the cached file went with the folder.
    EXPECT_EQ(RequestsContaining(kUrl).size(), 2u);
    EXPECT_EQ(delivered.size(), 2u);
}

// The folder's existence decides the message, not its contents. Clearing removes the folder
// itself, which is why a second clear reports an empty cache.
TEST_F(AssetDownloaderTest, AnEmptyCacheFolderCountsAsACacheToClear) {
    std::filesystem::create_directories(CacheFolder());
    world.Call("AssetDownloader.RemoveAllAssets");
    EXPECT_EQ(Text("AssetDownloader.txtTitle"), "Cache Cleared!");
}

// Names from the server and the cloud never reach outside the cache folder.
TEST_F(AssetDownloaderTest, HostileNamesStayInsideTheCacheFolder) {
    const std::filesystem::path outside = world.data.Path() / "escape";
    // The names try slashes, backslashes, a bare "..", an embedded null and nothing at all. The
    // explicit length 15 keeps the null, where a plain C string would end; it counts 14 characters
    // and the literal's closing null.
    for (const std::string& name :
         {std::string("../escape"), std::string("..\\escape"), std::string(".."),
          std::string("sub/../../escape"), std::string("nul\0/../escape", 15), std::string()}) {
        SCOPED_TRACE(name);
        // The first two names are both 9 bytes long and so share a URL. That does no harm, because
        // the route is set again on each pass with that pass's model.
        const std::string url = "https://cdn.example/hostile/" + std::to_string(name.size());
        world.web().Route(url, {.status = 200, .body = BundleBody({Model(name)})});
        delivered.clear();
        Download(url, name);
        world.Advance(0.5);
        const auto file = CacheFolder() / content3d::CacheFileName(name);
        // The parent is the cache folder only if the file name holds no separator of its own.
        EXPECT_EQ(file.parent_path(), CacheFolder());
        EXPECT_FALSE(std::filesystem::exists(outside));
        // No model can be named "": that bundle is not kept.
        EXPECT_EQ(std::filesystem::is_regular_file(file), !name.empty());
        if (!name.empty()) {
            EXPECT_EQ(delivered, std::vector<std::string>{name});
        }
    }
    // Six names less the empty one leave five files, so no two names share a file, not even the
    // slash and backslash spellings of "escape", and no extra files are left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(CacheFolder()),
                            std::filesystem::directory_iterator()),
              5);
}

}  // namespace
}  // namespace content3d_test

// Publishing pages from the dashboard into a running server's content folder: the device
// database pair rebuilt and installed for readers' next start, a cloud page recognised at once,
// pages replaced and removed, and nothing written for a refused request.
#include <gtest/gtest.h>
#include <httplib.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <set>
#include <thread>

#include "content3d/gltf_writer.h"
#include "content3d/mesh_shapes.h"
#include "devdb/device_database.h"
#include "platform/host/vision_pages.h"
#include "server/pages/page_preview.h"
#include "server/pages/page_publisher.h"
#include "tests/server/dashboard_fixture.h"
#include "tools/feed/page_art.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The page's picture as the bytes of an upload. Tests publish Png(seed) and later query with
// FrameOf(seed), so both have to draw the same picture for the same seed.
std::string Png(const std::string& seed) {
    std::vector<unsigned char> bytes;
    cv::imencode(".png", lumora::feed::MakePageArt(seed), bytes);
    return {bytes.begin(), bytes.end()};
}

// A camera's look at the page: the whole page, grey, as a JPEG the cloud query takes.
std::string FrameOf(const std::string& seed) {
    // The empty size makes resize use the two factors: a picture of 600 by 848 would shrink to 360
    // by 509. The frame therefore differs from the published picture in size, colour and
    // compression.
    cv::Mat grey;
    cv::cvtColor(lumora::feed::MakePageArt(seed), grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, grey, cv::Size(), 0.6, 0.6, cv::INTER_AREA);
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, 85});
    return {bytes.begin(), bytes.end()};
}

// Reads the pair from disk as it stands, so call it only once the job that changes it has ended. A
// pair that does not load is reported with the loader's own error.
std::vector<devdb::DeviceTarget> PublishedTargets(const fs::path& content) {
    auto loaded = devdb::LoadDeviceDatabase(content / "share" / "KorvexDeviceData.xml");
    EXPECT_TRUE(loaded) << loaded.Error();
    return loaded.TakeTargets();
}

// The pointer leads into the vector passed in and is valid only until that vector is assigned
// again or destroyed. A name that is missing gives null.
const devdb::DeviceTarget* Named(const std::vector<devdb::DeviceTarget>& targets,
                                 const std::string& name) {
    const auto it = std::ranges::find(targets, name, &devdb::DeviceTarget::name);
    return it == targets.end() ? nullptr : &*it;
}

// A running server on a copy of the demo tenant, its dashboard signed into.
class PagePublishingTest : public ::testing::Test {
  protected:
    // The order matters: the folders and the author's account must exist before the server starts,
    // and signing in needs the running server.
    void SetUp() override {
        content_ = FreshDataDir("publish-content");
        data_ = FreshDataDir("publish-data");
        fs::copy(DemoTenant(), content_, fs::copy_options::recursive);
        fs::create_directories(data_);
        // The account is written to the file the server is started on, with the same name and
        // password that SignIn() posts.
        auto authors = server::AuthorBook::Load(server::AuthorsFile(data_));
        authors.Set(kAuthor, kPassword);
        authors.Save(server::AuthorsFile(data_));
        server_ = std::make_unique<server::ContentServer>(
            server::ContentServer::Options{.content_dir = content_,
                                           .data_dir = data_,
                                           .dashboard_port = 0,
                                           .preview_programs = LUMORA_BINARY_DIR});
        server_->Start();
        browser_ = SignIn();
    }
    // The server goes first, so that nothing still uses the folders when they are removed.
    void TearDown() override {
        server_.reset();
        fs::remove_all(content_);
        fs::remove_all(data_);
    }

    // Each call makes a new client that keeps no cookies. A request is signed in only when
    // browser_.cookies is passed along, which is how the tests also act as a signed-out visitor.
    std::unique_ptr<httplib::SSLClient> Dashboard() const {
        const std::string url = server_->DashboardUrl();
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        return TrustingClient("127.0.0.1", port, server_->CaFile());
    }
    std::unique_ptr<httplib::SSLClient> Share() const {
        return TrustingClient("127.0.0.2", server_->SharePort(), server_->CaFile());
    }

    // Goes the way a browser does. The login page gives a cookie and a form token, and both go
    // back with the name and password. The 303 reply brings the session cookie, and the start page
    // read with it gives the token that later forms must carry.
    Browser SignIn() const {
        const auto page = Dashboard()->Get("/login");
        const auto reply = Dashboard()->Post(
            "/login", {{"Cookie", CookieOf(page, "lumora_dashboard_login")}},
            httplib::Params{
                {"csrf", FormToken(page->body)}, {"name", kAuthor}, {"password", kPassword}});
        EXPECT_EQ(reply->status, 303);
        Browser browser{{{"Cookie", CookieOf(reply, "lumora_dashboard")}}, ""};
        browser.csrf = FormToken(Dashboard()->Get("/", browser.cookies)->body);
        return browser;
    }

    // An empty csrf stands for the session's own token, so a test of a wrong token has to pass
    // some text. The width is a string so that text which is not a number can be sent too.
    httplib::Result Publish(const std::string& name, const std::string& picture,
                            const std::string& home, const std::string& width = "0.21",
                            const std::string& csrf = "") const {
        return Dashboard()->Post(
            "/api/pages/publish", browser_.cookies,
            httplib::MultipartFormDataItems{{"csrf", csrf.empty() ? browser_.csrf : csrf, "", ""},
                                            {"name", name, "", ""},
                                            {"width", width, "", ""},
                                            {"home", home, "", ""},
                                            {"picture", picture, "page.png", "image/png"}});
    }

    // The job a reply of 202 names, polled as the page does until it ends.
    nlohmann::json Finished(const httplib::Result& reply) const {
        EXPECT_EQ(reply->status, 202) << reply->body;
        // An accepted request is answered before its work is done; the body only names the job to
        // ask about.
        const int id = nlohmann::json::parse(reply->body)["job"];
        // At most 600 rounds with a pause of 50 ms, so at least 30 seconds pass before the job is
        // reported as stuck.
        for (int i = 0; i < 600; ++i) {
            const auto job =
                Dashboard()->Get("/api/pages/job?id=" + std::to_string(id), browser_.cookies);
            const auto state = nlohmann::json::parse(job->body);
            // Both ends are returned, since some tests want the failure and read its error; Done()
            // is for those that need success.
            if (state["state"] == "done" || state["state"] == "failed") {
                return state;
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "job " << id << " did not finish";
        return {};
    }

    // Waits for the job and expects it to succeed. Tests call it before they look at the folders,
    // because until then the old files may still be in place.
    nlohmann::json Done(const httplib::Result& reply) const {
        const auto job = Finished(reply);
        EXPECT_EQ(job["state"], "done") << job.dump();
        return job;
    }

    // The text is compared only for being the same or different; its format plays no part.
    std::string Timestamp() const {
        return Share()->Get("/Shared/Rebrand/Lumora/getTimeStamp.php")->body;
    }

    // A picture that matches no page is no error: the reply is still 200, with a null target, and
    // that becomes nullopt here. Otherwise the result is the name the page was published under,
    // not the seed.
    std::optional<std::string> Recognised(const std::string& seed) const {
        const auto reply = TrustingClient("127.0.0.1", server_->ContentPort(), server_->CaFile())
                               ->Post("/cloud/v1/recognize?rebrand_id=Lumora&ud_id=publisher",
                                      FrameOf(seed), "image/jpeg");
        EXPECT_EQ(reply->status, 200) << reply->body;
        const auto answer = nlohmann::json::parse(reply->body);
        return answer["target"].is_null() ? std::nullopt
                                          : std::optional(answer["target"].get<std::string>());
    }

    fs::path content_;
    fs::path data_;
    // Declared after the two folders it works on. TearDown() destroys it explicitly, because the
    // folders are removed there, before any member's destructor runs.
    std::unique_ptr<server::ContentServer> server_;
    Browser browser_;
};

// One page goes through its whole life, and after each step the database on disk and the timestamp
// are compared with those before it. Each of the three changes has to bring a new timestamp.
TEST_F(PagePublishingTest, ADevicePageIsInstalledWithANewTimestampThenReplacedAndRemoved) {
    // The baseline: the later checks count against it, and every page in it must survive the
    // rebuild.
    const auto demo_targets = PublishedTargets(content_);
    const std::string first_timestamp = Timestamp();

    Done(Publish("chapter 1", Png("chapter one"), "device"));
    auto targets = PublishedTargets(content_);
    ASSERT_EQ(targets.size(), demo_targets.size() + 1);
    for (const auto& earlier : demo_targets) {
        const auto* kept = Named(targets, earlier.name);
        ASSERT_NE(kept, nullptr) << earlier.name;
        // Adding a page rebuilds the whole pair, so the pictures of the earlier pages are compared
        // pixel for pixel to show that they were carried over unchanged.
        EXPECT_EQ(kept->picture.pixels, earlier.picture.pixels) << earlier.name;
    }
    const auto* page = Named(targets, "chapter 1");
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(page->width, 0.21f);
    // The height follows from the picture's proportions: 0.21 * 848 / 600 is about 0.297. Only the
    // width is ever sent.
    EXPECT_FLOAT_EQ(page->height, 0.21f * 848 / 600);
    EXPECT_EQ(page->picture.width, 600u);
    // The tracker takes the page's features from the DAT as the maker stores them.
    const auto vision = platform::LoadVisionPages(content_ / "share" / "KorvexDeviceData.xml", 0);
    ASSERT_TRUE(vision.error.empty()) << vision.error;
    EXPECT_EQ(vision.computed, 0);
    // Checked with an ASSERT because the next line reads through the optional.
    ASSERT_TRUE(page->features.has_value());
    EXPECT_GT(page->features->points.size(), 300u);
    // Readers fetch the new pair at their next start: the share serves it under a new stamp.
    const std::string second_timestamp = Timestamp();
    EXPECT_NE(second_timestamp, first_timestamp);
    // What the share sends must be the file on disk byte for byte, not an earlier copy held by the
    // running server.
    EXPECT_EQ(Share()->Get("/Shared/Rebrand/Lumora/KorvexDeviceData.dat")->body,
              FileBytes(content_ / "share" / "KorvexDeviceData.dat"));
    const auto record = nlohmann::json::parse(FileBytes(content_ / "markers" / "chapter 1.json"));
    // A new page starts switched off. Attaching a video or a bundle is what sets this to 1.
    EXPECT_EQ(record["active"], 0);
    EXPECT_EQ(record["assets_name"], "chapter 1");
    // No name in the share folder may begin with a dot, so no hidden working file is left beside
    // the installed pair.
    for (const auto& entry : fs::directory_iterator(content_ / "share")) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }

    // Copied now, because page points into targets, and the assignment below makes that pointer
    // invalid.
    const auto first_pixels = page->picture.pixels;
    Done(Publish("chapter 1", Png("another page"), "device"));
    targets = PublishedTargets(content_);
    // Publishing under a name that is taken replaces the page, so the count stays at one above the
    // demo's.
    EXPECT_EQ(targets.size(), demo_targets.size() + 1);
    ASSERT_NE(Named(targets, "chapter 1"), nullptr);
    EXPECT_NE(Named(targets, "chapter 1")->picture.pixels, first_pixels);
    EXPECT_NE(Timestamp(), second_timestamp);

    const auto listed =
        nlohmann::json::parse(Dashboard()->Get("/api/pages", browser_.cookies)->body)["device"];
    EXPECT_NE(std::ranges::find(listed, "chapter 1"), listed.end());

    const std::string third_timestamp = Timestamp();
    // Removal is a job as well, with a reply of 202 to wait on, since it rebuilds the pair too.
    Done(Dashboard()->Post("/api/pages/remove", browser_.cookies,
                           httplib::Params{{"csrf", browser_.csrf}, {"name", "chapter 1"}}));
    targets = PublishedTargets(content_);
    // Back to the number of pages the demo tenant began with.
    EXPECT_EQ(targets.size(), demo_targets.size());
    EXPECT_EQ(Named(targets, "chapter 1"), nullptr);
    EXPECT_NE(Timestamp(), third_timestamp);
}

TEST_F(PagePublishingTest, ACloudPageIsRecognisedWithoutARestartAndMovesToTheDeviceDatabase) {
    // Without this check, a match further down could come from a page the demo already had.
    EXPECT_EQ(Recognised("cloud chapter"), std::nullopt);
    // Remembered so that the count can be checked on the same running server, which is never
    // restarted in this test.
    const int pages_before = server_->CloudPages();
    Done(Publish("cloud chapter", Png("cloud chapter"), "cloud", "0.3"));
    EXPECT_EQ(Recognised("cloud chapter"), "cloud chapter");
    EXPECT_EQ(server_->CloudPages(), pages_before + 1);
    const auto description =
        nlohmann::json::parse(FileBytes(content_ / "cloud" / "cloud chapter.json"));
    EXPECT_EQ(description["picture"], "cloud chapter.png");
    // The width was sent as the text "0.3" and must be stored as a number.
    EXPECT_DOUBLE_EQ(description["width"].get<double>(), 0.3);

    // A page lives in one home: published to the device database, it leaves the collection.
    Done(Publish("cloud chapter", Png("cloud chapter"), "device"));
    // The same frame that matched a moment ago must now find nothing: the move takes effect in the
    // running server and not only on disk.
    EXPECT_EQ(Recognised("cloud chapter"), std::nullopt);
    // The description and the picture go together; neither may stay behind in the cloud folder.
    EXPECT_FALSE(fs::exists(content_ / "cloud" / "cloud chapter.json"));
    EXPECT_FALSE(fs::exists(content_ / "cloud" / "cloud chapter.png"));
    EXPECT_NE(Named(PublishedTargets(content_), "cloud chapter"), nullptr);

    // A demo page with a JPEG picture replaced by an upload keeps one picture file.
    Done(Publish("Globe", Png("new globe"), "cloud"));
    // The upload is a PNG, so the old JPEG has another file name and would not simply be
    // overwritten.
    EXPECT_FALSE(fs::exists(content_ / "cloud" / "Globe.jpg"));
    // The picture was drawn from "new globe", but the answer is the name of the page it replaced.
    EXPECT_EQ(Recognised("new globe"), "Globe");
}

// Most rows send a good request with one field spoiled. The file listing taken at the start is
// compared once at the end and so covers every refusal in between.
TEST_F(PagePublishingTest, RefusedRequestsAnswerPlainlyAndWriteNothing) {
    const auto before = FilesUnder(content_);
    const std::string png = Png("refused page");
    // An empty csrf lets Publish() fill in the right token. A null message means that only the
    // status is checked.
    struct Case {
        const char* what;
        std::string name, picture, home, width, csrf;
        int status;
        const char* message;
    };
    // "inf" reads as a floating-point number and is above 0, so it needs a refusal of its own
    // beside "wide" and "0". The false token has 64 characters, so it is wrong in value and not
    // merely absent.
    const std::vector<Case> cases = {
        {"no home", "page", png, "elsewhere", "0.21", "", 400,
         "choose where the page is recognised: device or cloud\n"},
        {"width not a number", "page", png, "device", "wide", "", 400,
         "the printed width must be a number above 0\n"},
        {"width zero", "page", png, "device", "0", "", 400,
         "the printed width must be a number above 0\n"},
        {"width infinite", "page", png, "cloud", "inf", "", 400,
         "the printed width must be a number above 0\n"},
        {"a name climbing out", "../markers/x", png, "cloud", "0.21", "", 400, nullptr},
        {"not a picture", "page", "GIF89a", "device", "0.21", "", 400,
         "the picture is not a PNG or JPEG file\n"},
        {"wrong form token", "page", png, "device", "0.21", std::string(64, 'a'), 403,
         "the form's token is missing or wrong\n"},
    };
    for (const Case& c : cases) {
        // These faults are answered straight away with a status; no job is started that would have
        // to be polled.
        const auto reply = Publish(c.name, c.picture, c.home, c.width, c.csrf);
        EXPECT_EQ(reply->status, c.status) << c.what << ": " << reply->body;
        if (c.message) {
            EXPECT_EQ(reply->body, c.message) << c.what;
        }
    }
    // Unlike a bad field, an unknown name is found out only by the job: the request gets its 202,
    // and the job then ends as failed with this error.
    const auto missing = Finished(
        Dashboard()->Post("/api/pages/remove", browser_.cookies,
                          httplib::Params{{"csrf", browser_.csrf}, {"name", "never published"}}));
    EXPECT_EQ(missing["state"], "failed");
    EXPECT_EQ(missing["error"], "no page called \"never published\" is published");
    // Signed out, the gate answers before reading the body: a small one, so the reply is read
    // before the connection closes.
    EXPECT_EQ(Dashboard()
                  ->Post("/api/pages/publish",
                         httplib::MultipartFormDataItems{{"picture", "x", "page.png", ""}})
                  ->status,
              401);
    // Signed out, asking about a job gets 401. The next line asks signed in, for a number that was
    // never given out, and gets 404.
    EXPECT_EQ(Dashboard()->Get("/api/pages/job?id=1")->status, 401);
    EXPECT_EQ(Dashboard()->Get("/api/pages/job?id=999", browser_.cookies)->status, 404);
    EXPECT_EQ(FilesUnder(content_), before);
}

// The refusals come first, checked against one listing of the files. Then a real video and an
// edited record are followed through to what the app receives.
TEST_F(PagePublishingTest, APagesVideoAndRecordAreTakenOnlyWhenTheAppCanReadThem) {
    Done(Publish("chapter 1", Png("chapter one"), "device"));
    // Fetched anew at every call, so each check sees the record as it is stored at that moment.
    // The space in the name has to be sent as %20.
    const auto record = [&] {
        const auto reply = Dashboard()->Get("/api/pages/record?name=chapter%201", browser_.cookies);
        EXPECT_EQ(reply->status, 200) << reply->body;
        return nlohmann::json::parse(reply->body);
    };
    EXPECT_EQ(record()["active"], 0);
    const auto video = [&](const std::string& name, const std::string& bytes) {
        return Dashboard()->Post(
            "/api/pages/video", browser_.cookies,
            httplib::MultipartFormDataItems{{"csrf", browser_.csrf, "", ""},
                                            {"name", name, "", ""},
                                            {"video", bytes, "video.mp4", "video/mp4"}});
    };
    const auto save = [&](const std::string& name, const std::string& text) {
        return Dashboard()->Post(
            "/api/pages/record", browser_.cookies,
            httplib::Params{{"csrf", browser_.csrf}, {"name", name}, {"record", text}});
    };

    // Taken after publishing, so the page's own files belong to the listing and only the refused
    // uploads could change it.
    const auto before = FilesUnder(content_);
    const auto not_video = video("chapter 1", "not a video at all, just text");
    EXPECT_EQ(not_video->status, 400);
    // rfind with position 0 is a test for a prefix: what follows the colon is the detail of the
    // failure and is not fixed here.
    EXPECT_EQ(not_video->body.rfind("the video cannot be played: ", 0), 0u) << not_video->body;
    // The video itself is playable, so the missing marker record is the only reason left to refuse
    // it.
    EXPECT_EQ(
        video("never published", FileBytes(DemoTenant() / "Video" / "page_video_loop.mp4"))->body,
        "publish the page first: it has no marker record\n");
    // A record the server itself gave out, with a string put where the app reads a number.
    // Everything else in it is still valid.
    nlohmann::json unreadable = record();
    unreadable["active"] = "on";
    const auto refused = save("chapter 1", unreadable.dump());
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(refused->body.rfind("marker info the app cannot read: ", 0), 0u) << refused->body;
    EXPECT_EQ(save("chapter 1", "[1, 2]")->body, "the record is not a JSON object\n");
    // A name that climbs out of the folder is answered like a page that does not exist.
    EXPECT_EQ(save("../accounts", "{}")->status, 404);
    EXPECT_EQ(FilesUnder(content_), before);

    const std::string mp4 = FileBytes(DemoTenant() / "Video" / "page_video_loop.mp4");
    ASSERT_EQ(video("chapter 1", mp4)->status, 200);
    // The file keeps the space of the page's name, while the address in the record writes it as
    // %20.
    EXPECT_EQ(FileBytes(content_ / "Video" / "chapter 1.mp4"), mp4);
    auto attached = record();
    // Attaching the video switched the page on; it was 0 after publishing.
    EXPECT_EQ(attached["active"], 1);
    // The record keeps the placeholder and not a host. The server fills in its own address when it
    // answers the app, as the check of info below shows.
    EXPECT_EQ(attached["videoData"]["video_path"], "{{content_server}}Video/chapter%201.mp4");

    attached["premium"] = 1;
    attached["videoData"]["scale"] = 1.5;
    ASSERT_EQ(save("chapter 1", attached.dump())->status, 200);
    // Compared as JSON values, so the order of the keys and the spacing do not matter, but any
    // field lost or added would show.
    EXPECT_EQ(record(), attached);
    // What a reader's app is answered for the page.
    const auto info = nlohmann::json::parse(
        TrustingClient("127.0.0.1", server_->ContentPort(), server_->CaFile())
            ->Get("/AppAPIV6.17/get-marker-info.php?marker_name=chapter%201&ud_id=d&rebrand_id="
                  "Lumora&lat=0&long=0&t=0.5")
            ->body);
    EXPECT_EQ(info["premium"], 1);
    EXPECT_EQ(info["videoData"]["video_path"],
              server_->ContentServerUrl() + "Video/chapter%201.mp4");
    // The address the app is given serves the attached video.
    EXPECT_EQ(TrustingClient("127.0.0.1", server_->ContentPort(), server_->CaFile())
                  ->Get("/Video/chapter%201.mp4")
                  ->body,
              mp4);
}

// The bundle route: what the app is answered for a 3D page, and the file its address serves.
TEST_F(PagePublishingTest, AnAttachedBundleIsWhatTheAppIsAnsweredAndServed) {
    Done(Publish("chapter 1", Png("chapter one"), "device"));
    content3d::ModelNode model;
    // The model must carry the page's name, because that is the name the app asks the bundle for.
    model.name = "chapter 1";
    model.mesh = content3d::MakeBox(glm::vec3(1.0f));
    const auto glb = content3d::EncodeGlb(std::span(&model, 1));
    const std::string bundle(glb.begin(), glb.end());
    // The token is a parameter so that the same upload can be sent once with a wrong one and once
    // with the session's.
    const auto attach = [&](const std::string& csrf) {
        return Dashboard()->Post("/api/pages/bundle", browser_.cookies,
                                 httplib::MultipartFormDataItems{
                                     {"csrf", csrf, "", ""},
                                     {"name", "chapter 1", "", ""},
                                     {"bundle", bundle, "chapter.glb", "model/gltf-binary"}});
    };
    // Refused for its token alone: the next line sends the same bytes with the right one, and they
    // are taken.
    EXPECT_EQ(attach("not the token")->status, 403);
    ASSERT_EQ(attach(browser_.csrf)->status, 200);
    auto content = TrustingClient("127.0.0.1", server_->ContentPort(), server_->CaFile());
    const auto info = nlohmann::json::parse(
        content
            ->Get("/AppAPIV6.17/get-marker-info.php?marker_name=chapter%201&ud_id=d&rebrand_id="
                  "Lumora&lat=0&long=0&t=0.5")
            ->body);
    EXPECT_EQ(info["marker_type"], "3d");
    // The file name is the page's name without its space, so unlike the video's address this one
    // needs no %20.
    EXPECT_EQ(info["videoData"]["video_path"],
              server_->ContentServerUrl() + "assetbundle_android/chapter1");
    // The bytes come back exactly as they were uploaded; the server does not repack the bundle.
    EXPECT_EQ(content->Get("/assetbundle_android/chapter1")->body, bundle);
}

// The preview is the reader's screen drawn by the app: the page in the camera's view, and its
// video over it once one is attached.
TEST_F(PagePublishingTest, APreviewShowsThePageAndItsContentAsTheReadersScreenDoes) {
    // Starts the drawing as a job; the picture is fetched separately with a GET once the job is
    // done.
    const auto preview = [&](const std::string& name) {
        return Dashboard()->Post("/api/pages/preview", browser_.cookies,
                                 httplib::Params{{"csrf", browser_.csrf}, {"name", name}});
    };
    // Gives the page's current preview decoded to colour. Bytes that are no picture decode to an
    // empty matrix, which the size checks then catch.
    const auto picture = [&] {
        const auto reply =
            Dashboard()->Get("/api/pages/preview?name=chapter%201", browser_.cookies);
        EXPECT_EQ(reply->status, 200) << reply->body;
        EXPECT_EQ(reply->get_header_value("Content-Type"), "image/png");
        const std::vector<unsigned char> bytes(reply->body.begin(), reply->body.end());
        return cv::imdecode(bytes, cv::IMREAD_COLOR);
    };
    // The request is accepted and the job fails, just as when a page that was never published is
    // removed.
    EXPECT_EQ(Finished(preview("chapter 1"))["error"], "no page called \"chapter 1\" is published");
    EXPECT_EQ(Dashboard()->Get("/api/pages/preview?name=chapter%201", browser_.cookies)->status,
              404);

    Done(Publish("chapter 1", Png("chapter one"), "device"));
    EXPECT_EQ(Done(preview("chapter 1"))["step"], "preview drawn");
    const cv::Mat page_only = picture();
    // Width first, then height: a portrait screen of 540 by 960. The rectangle cut out below
    // relies on this size.
    ASSERT_EQ(page_only.size(), cv::Size(540, 960));
    ASSERT_EQ(Dashboard()
                  ->Post("/api/pages/video", browser_.cookies,
                         httplib::MultipartFormDataItems{
                             {"csrf", browser_.csrf, "", ""},
                             {"name", "chapter 1", "", ""},
                             {"video", FileBytes(DemoTenant() / "Video" / "page_video_loop.mp4"),
                              "video.mp4", "video/mp4"}})
                  ->status,
              200);
    // The video on the page (mapped), as the author sets it in the record.
    auto record = nlohmann::json::parse(
        Dashboard()->Get("/api/pages/record?name=chapter%201", browser_.cookies)->body);
    // Only this field is changed in the record the upload left behind; the rest goes back as it
    // was read.
    record["videoData"]["video_mapping_set"] = true;
    ASSERT_EQ(
        Dashboard()
            ->Post("/api/pages/record", browser_.cookies,
                   httplib::Params{
                       {"csrf", browser_.csrf}, {"name", "chapter 1"}, {"record", record.dump()}})
            ->status,
        200);
    Done(preview("chapter 1"));
    const cv::Mat with_video = picture();
    // absdiff needs both pictures to have the same size, so a difference here has to end the test.
    ASSERT_EQ(with_video.size(), page_only.size());
    // The middle of the screen, where the page lies: the video covers much of it now.
    const cv::Rect middle(90, 300, 360, 360);
    // The compared square is centred on the screen, with 90 pixels left and right of it and 300
    // above and below.
    cv::Mat changed;
    cv::absdiff(page_only(middle), with_video(middle), changed);
    cv::cvtColor(changed, changed, cv::COLOR_BGR2GRAY);
    // The square has 360 * 360 = 129600 pixels, and more than a fifth of them, 25920, must differ
    // by over 40 grey levels. Small differences between two drawings stay below that threshold and
    // do not count.
    EXPECT_GT(cv::countNonZero(changed > 40), middle.area() / 5);
    // Publishing the page again drops its preview: it showed the page as it was.
    Done(Publish("chapter 1", Png("chapter one, second edition"), "device"));
    EXPECT_EQ(Dashboard()->Get("/api/pages/preview?name=chapter%201", browser_.cookies)->status,
              404);
}

// Two ways to be without previews, each with its own message: no folder of programs is configured,
// or the configured folder lacks the app.
TEST(PagePreview, AServerWithoutTheReadersAppSaysSo) {
    EXPECT_EQ(server::PreviewUnavailable({}), "previews are not drawn by this server");
    const fs::path empty = FreshDataDir("no-programs");
    // The folder has to exist and be empty, so that the missing program is what gets reported.
    fs::create_directories(empty);
    EXPECT_EQ(server::PreviewUnavailable({.programs = empty}),
              "previews need the reader's app (lumora in " + empty.string() +
                  "): install the lumora-ar package");
    fs::remove_all(empty);
}

// A social click is recorded with the button's id; the dashboard names the button from the
// marker's record, its address as the record writes it.
TEST_F(PagePublishingTest, ASocialClickNamesTheButtonPressed) {
    auto content = TrustingClient("127.0.0.1", server_->ContentPort(), server_->CaFile());
    // Two of these ids belong to buttons in the marker's record. For 9 there is none, and the
    // click is still kept and shown by its number.
    for (const char* id : {"1", "3", "9"}) {
        ASSERT_EQ(
            content
                ->Get(std::string("/AppAPIV6.17/action.php?marker_name=robot_3d&unique_id=d1&"
                                  "rebrand_id=Lumora&email=&phone=&iscallin=1&t=0.4&socialID=") +
                      id)
                ->status,
            200);
    }
    const auto overview =
        nlohmann::json::parse(Dashboard()->Get("/api/overview", browser_.cookies)->body);
    // A set, because the order of the rows is not what is tested. The third column of a row holds
    // the detail.
    std::set<std::string> details;
    for (const auto& row : overview["calls_to_action"]["rows"]) {
        details.insert(row[2].get<std::string>());
    }
    // The raw string keeps the backslashes before the slashes: the address is shown as the record
    // writes it, without unescaping.
    EXPECT_EQ(details,
              (std::set<std::string>{"email: hello@lumora.example",
                                     R"(web: https:\/\/lumora.example\/robot)", "button 9"}))
        << overview["calls_to_action"].dump();
}

// A published pair that no longer reads is left as it is, with its timestamp.
TEST(PagePublisher, ADamagedPublishedPairFailsTheJobAndStaysAsItWas) {
    // The publisher is used here directly, without a server around it. The folder holds only what
    // the test needs: a database file that cannot be parsed and its timestamp.
    const fs::path content = FreshDataDir("publisher-damaged");
    fs::create_directories(content / "share");
    std::ofstream(content / "share" / "KorvexDeviceData.xml") << "<not a device database";
    std::ofstream(content / "share" / "timestamp.txt") << "2026-12-23T00:00:00Z";
    const auto before = FilesUnder(content);
    {
        // The inner block destroys the publisher before the files are compared, so that nothing of
        // it is still at work on the folder.
        server::PagePublisher publisher({.content_dir = content});
        cv::Mat grey;
        cv::cvtColor(lumora::feed::MakePageArt("page"), grey, cv::COLOR_BGR2GRAY);
        // Returns the number of the job; the outcome is known only after waiting for it, here for
        // up to 60 seconds.
        const int job = publisher.Publish("page", grey, 0.2f, server::PageHome::DeviceDatabase);
        ASSERT_TRUE(publisher.WaitFor(job, 60s));
        const auto done = publisher.FindJob(job);
        EXPECT_EQ(done->state, server::PublishJob::State::Failed);
        // Only the beginning is fixed, since the parser's own words follow the colon.
        EXPECT_EQ(done->error.rfind("the published device database does not read: ", 0), 0u)
            << done->error;
    }
    // The listing includes timestamp.txt, so a failed job must not announce a new version to
    // readers either.
    EXPECT_EQ(FilesUnder(content), before);
    fs::remove_all(content);
}

}  // namespace
}  // namespace server_test

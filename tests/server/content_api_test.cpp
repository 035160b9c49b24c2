/*
 * Sends the app's requests to a running content server and checks the replies, the files served
 * and the rows recorded. Most tests go through the fixture's server: they make a request, parse
 * the JSON, and then read the newest rows of one record kind to see what was stored. Since other
 * requests may have left rows behind, they look at the last row or count from a size taken
 * beforehand. The last test starts two servers of its own, one after the other on one data folder,
 * to show that the certificates outlive a restart.
 */
#include <set>
#include <string>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using ContentApiTest = ServerTest;

// The HTTP status and the error_code in the body are separate answers. An unknown marker is a
// normal reply, 200 with error_code 404 inside, while a foreign tenant gets 404 in both places and
// a malformed request gets 400.
TEST_F(ContentApiTest, MarkerInfoAnswersKnownAndUnknownMarkersOnBothPathForms) {
    struct Case {
        std::string path;
        int status;
        int error_code;  // 0: no JSON reply expected
    };
    const std::string query = "&ud_id=dev1&rebrand_id=Lumora&lat=0&long=0&t=0.25";
    // A doubled leading slash must work like a single one, and a rebrand_id of 0 is accepted just
    // as Lumora is. %2F and %5C decode to a slash and a backslash, so both ways of writing a
    // parent folder in a marker name are refused.
    const Case cases[] = {
        {"/AppAPIV6.17/get-marker-info.php?marker_name=robot_3d" + query, 200, 200},
        {"//AppAPIV6.17/get-marker-info.php?marker_name=robot_3d" + query, 200, 200},
        {"/AppAPIV6.17/get-marker-info.php?marker_name=robot_3d&ud_id=d&rebrand_id=0&t=1", 200,
         200},
        {"//AppAPIV6.17/get-marker-info.php?marker_name=no_such_page" + query, 200, 404},
        {"/AppAPIV6.17/get-marker-info.php?marker_name=robot_3d&ud_id=d&rebrand_id=Other", 404,
         404},
        {"/AppAPIV6.17/get-marker-info.php?marker_name=..%2Faccounts" + query, 400, 0},
        {"/AppAPIV6.17/get-marker-info.php?marker_name=..%5Caccounts" + query, 400, 0},
        {"/AppAPIV6.17/get-marker-info.php?ud_id=dev1&rebrand_id=Lumora", 400, 0},
        {"/AppAPIV6.17/no-such-script.php?x=1", 404, 0},
    };
    auto client = Content();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = client->Get(c.path.c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // Rows with 0 skip the parsing, which would throw on a body that is not JSON.
        if (c.error_code != 0) {
            const auto reply = nlohmann::json::parse(result->body);
            EXPECT_EQ(reply.at("error_code"), c.error_code);
            if (c.error_code != 200) {
                EXPECT_FALSE(reply.at("error_msg").get<std::string>().empty());
            }
        }
    }
}

TEST_F(ContentApiTest, MarkerReplyCarriesSocialGroupsAndRunningServerUrls) {
    const auto reply = Json(Content()->Get(
        "//AppAPIV6.17/get-marker-info.php?marker_name=robot_3d&ud_id=d&rebrand_id=Lumora&t=0"));
    const auto& social = reply.at("socialData");
    EXPECT_EQ(social.at("group1").at("platform"), "email");
    EXPECT_EQ(social.at("group2").at("platform"), "phone");
    // The parser has already resolved JSON escapes, so the backslashes that remain belong to the
    // value: it reads https:\/\/lumora.example\/robot, and clients receive it in that form.
    EXPECT_EQ(social.at("group3").at("socialURL"), "https:\\/\\/lumora.example\\/robot");
    EXPECT_EQ(reply.at("videoData").at("video_path"),
              Server().ContentServerUrl() + "assetbundle_android/robot3d");
}

TEST_F(ContentApiTest, UsageReportIsRecordedWithItsValues) {
    const std::string path =
        "/AppAPIV6.17/registerUser.php?Model=page_video_loop&unique_id=dev-usage&type=Video"
        "&rebrand_id=Lumora&os=Android&version=2.5&lat=1.5&long=-2.25&t=0.5";
    const auto reply = Json(Content()->Get(path.c_str()));
    EXPECT_EQ(reply.at("error_code"), 200);
    const auto rows = Server().Recorded(server::RecordKind::Usage);
    ASSERT_FALSE(rows.empty());
    // Compares the whole object, so a lost or an added field fails the test. Values are kept as
    // the text that was sent: lat is the string "1.5", not a number.
    EXPECT_EQ(rows.back().values, (nlohmann::json{{"Model", "page_video_loop"},
                                                  {"unique_id", "dev-usage"},
                                                  {"type", "Video"},
                                                  {"rebrand_id", "Lumora"},
                                                  {"os", "Android"},
                                                  {"version", "2.5"},
                                                  {"lat", "1.5"},
                                                  {"long", "-2.25"},
                                                  {"t", "0.5"}}));
    // The time itself changes with each run, so only its length is compared: 20 characters in the
    // sample form.
    EXPECT_EQ(rows.back().at.size(), std::string("2025-06-01T12:00:00Z").size());
}

TEST_F(ContentApiTest, ActionRequestsAreRecordedAndCheckedBeforeRecording) {
    auto client = Content();
    // The rows already present are counted first, so the new ones can be found by index whatever
    // ran before.
    const auto before = Server().Recorded(server::RecordKind::Action).size();
    // The plus signs are sent as %2B because a bare + in a query decodes to a space. %2B1%20555 is
    // therefore stored as "+1 555".
    const auto opt_in = Json(client->Get(
        "/AppAPIV6.17/action.php?marker_name=optin_both&unique_id=dev2&rebrand_id=Lumora"
        "&email=a%2Bb%40example.com&phone=%2B1%20555&iscallin=0&t=0.1"));
    EXPECT_EQ(opt_in.at("error_code"), 200);
    EXPECT_FALSE(opt_in.at("error_msg").get<std::string>().empty());
    // With iscallin=1 and a socialID, an empty email and phone are accepted.
    const auto social = Json(
        client->Get("/AppAPIV6.17/action.php?marker_name=robot_3d&unique_id=dev2&rebrand_id=Lumora"
                    "&email=&phone=&iscallin=1&t=0.2&socialID=3"));
    EXPECT_EQ(social.at("error_code"), 200);
    // The same empty contact fields with iscallin=0 are refused for the opt-in marker. The refusal
    // shows in error_code and leaves no row.
    const auto empty_opt_in = Json(client->Get(
        "/AppAPIV6.17/action.php?marker_name=optin_both&unique_id=dev2&rebrand_id=Lumora"
        "&email=&phone=&iscallin=0&t=0.3"));
    EXPECT_NE(empty_opt_in.at("error_code"), 200);
    EXPECT_EQ(client->Get("/AppAPIV6.17/action.php?marker_name=x&unique_id=d")->status, 400);
    // A repeated marker_name is ambiguous, so the request is refused instead of one of the values
    // being picked.
    EXPECT_EQ(client
                  ->Get("/AppAPIV6.17/action.php?marker_name=x&marker_name=y&unique_id=d"
                        "&rebrand_id=Lumora&email=&phone=&iscallin=1")
                  ->status,
              400);

    const auto rows = Server().Recorded(server::RecordKind::Action);
    // Five requests were sent and only the first two may leave rows. This must hold before the
    // indexing below, which would otherwise run past the end.
    ASSERT_EQ(rows.size(), before + 2);
    EXPECT_EQ(rows[before].values.at("email"), "a+b@example.com");
    EXPECT_EQ(rows[before].values.at("phone"), "+1 555");
    EXPECT_EQ(rows[before + 1].values.at("socialID"), "3");
}

TEST_F(ContentApiTest, NotificationsArePerDeviceWithADefault) {
    auto client = Content();
    // Three outcomes are told apart: the club device gets its own single group, an unknown device
    // gets the default list, and the quiet device gets an empty object. An empty list of its own
    // therefore does not fall back to the default.
    const auto club =
        Json(client->Get("/AppAPIV6.17/get-notification.php?udid=demo-device-club&t=0"));
    EXPECT_EQ(club.size(), 1u);
    EXPECT_EQ(club.at("group1").at("msg_title"), "Reading club");
    const auto other = Json(client->Get("/AppAPIV6.17/get-notification.php?udid=any-device&t=0"));
    EXPECT_TRUE(other.contains("group2"));
    EXPECT_EQ(Json(client->Get("/AppAPIV6.17/get-notification.php?udid=demo-device-quiet")),
              nlohmann::json::object());
    EXPECT_EQ(client->Get("/AppAPIV6.17/get-notification.php?udid=..%2Fdefault")->status, 400);

    // The reply gives a relative path, so the request adds the leading slash, and the same text
    // joined to the tenant folder finds the file to compare with.
    const auto picture = other.at("group1").at("marker_image").get<std::string>();
    const auto image = client->Get(("/" + picture).c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->body, FileBytes(DemoTenant() / picture));
}

TEST_F(ContentApiTest, CatalogueVersionTokenAndSignUpReplies) {
    auto client = Content();
    // This script spells its parameter rebrandID, where the version script below uses rebrand_id.
    const auto catalogue = Json(client->Get("/AppAPIV6.17/getMarkerless.php?rebrandID=Lumora"));
    EXPECT_EQ(catalogue.at("list").at("markerless").at(0).at("assetbundle"), "Solar System-2");
    EXPECT_EQ(client->Get("/AppAPIV6.17/getMarkerless.php?rebrandID=Other")->status, 404);

    const auto version =
        Json(client->Get("/AppAPIV6.17/get-current-version.php?t=0.3&rebrand_id=Lumora"));
    EXPECT_EQ(version, (nlohmann::json{{"error_code", 200}, {"version", "2.5"}}));

    const auto token = Json(client->Get(
        "/AppAPIV6.17/set-device-token.php?device_uid=dev3&device_token=tok123&device_os=ios&t=0"));
    EXPECT_EQ(token.at("error_code"), 200);
    EXPECT_EQ(Server().Recorded(server::RecordKind::DeviceToken).back().values.at("device_token"),
              "tok123");

    const auto signup = Json(client->Get(
        "/AppAPIV6.17/signupTest.php?name=Email&device_udid=dev3&email=r%40lumora.example"
        "&is_facebook=0&device_os=Android&t=0"));
    EXPECT_EQ(signup.at("error_code"), 200);
    // %26 is an ampersand inside the value. Decoding has to follow the splitting into fields, or
    // the name would end at "Ann " instead of being stored as "Ann & Bo".
    const auto registration =
        Json(client->Get("/AppAPIV6.17/registerLumora.php?name=Ann%20%26%20Bo&device_udid=dev3"
                         "&email=ann%40lumora.example&phone=555&device_os=ios&t=0"));
    EXPECT_EQ(registration.at("error_code"), 200);
    EXPECT_EQ(Server().Recorded(server::RecordKind::Registration).back().values.at("name"),
              "Ann & Bo");
}

TEST_F(ContentApiTest, FilesAreServedOnlyFromTheirFolders) {
    auto client = Content();
    const auto video = client->Get("/Video/page_video_loop.mp4");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->status, 200);
    EXPECT_EQ(video->body, FileBytes(DemoTenant() / "Video" / "page_video_loop.mp4"));
    // Tries parent folders written with encoded slashes, dots and backslashes, a hidden file, a
    // name with a zero byte, a bare folder, and files that exist for the server's own use. A new
    // file route should get its own entries here.
    for (const char* path :
         {"/Video/..%2Faccounts.json", "/Video/..", "/Video/%2e%2e", "/Video/..%5Caccounts.json",
          "/Video/.hidden", "/Video/a%00b", "/thumbnails/..%2F..%2Faccounts.json", "/accounts.json",
          "/assetbundle_android/2019", "/markers/robot_3d.json"}) {
        SCOPED_TRACE(path);
        const auto result = client->Get(path);
        ASSERT_TRUE(result);
        // The exact code may differ from path to path, so any client error will do; a 5xx would
        // mean that the name had broken the handler.
        EXPECT_GE(result->status, 400);
        EXPECT_LT(result->status, 500);
        EXPECT_EQ(result->body.find("salt"), std::string::npos);
    }
    // The probe address answers 204, which by definition has no body.
    const auto probe = client->Get("/generate_204");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 204);
    EXPECT_TRUE(probe->body.empty());
}

TEST_F(ContentApiTest, RebrandShareServesMenusAndTheDeviceDatabaseByteForByte) {
    auto share = Share();
    const httplib::Headers json_type = {{"Content-Type", "application/json"}};
    const std::string base = "/Shared/Rebrand/Lumora/";
    // Pairs the name in the address with the file behind it. The .php names are plain stored files
    // too: getTimeStamp.php returns the bytes of timestamp.txt.
    const std::pair<const char*, const char*> files[] = {
        {"getTimeStamp.php", "share/timestamp.txt"},
        {"KorvexDeviceData.dat", "share/KorvexDeviceData.dat"},
        {"KorvexDeviceData.xml", "share/KorvexDeviceData.xml"},
        {"Privacy-Policy.php", "share/pages/Privacy-Policy.html"},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const auto result = share->Get((base + name).c_str(), json_type);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->body, FileBytes(DemoTenant() / file));
    }
    EXPECT_EQ(share->Get("/Shared/Rebrand/Other/getTimeStamp.php")->status, 404);
    EXPECT_EQ(share->Get((base + "accounts.json").c_str())->status, 404);

    const auto main_menu = Json(share->Get((base + "getMainMenu.php").c_str()));
    for (const auto& entry : main_menu.at("mainMenu")) {
        EXPECT_TRUE(entry.contains("name") && entry.contains("link") && entry.contains("color"));
    }
    // The menus are parsed, not compared byte for byte, because their links contain the host of
    // the running server.
    EXPECT_EQ(main_menu.at("mainMenu").back().at("link"),
              Server().ShareHost() + "/Shared/Rebrand/Lumora/Getting-Started.php");
    // A set makes the check independent of the menu's order and lets it hold further entries.
    std::set<std::string> side_links;
    const auto side_menu = Json(share->Get((base + "getSideMenu.php").c_str()));
    for (const auto& entry : side_menu.at("sideMenu")) {
        side_links.insert(entry.at("link").get<std::string>());
    }
    for (const char* action : {"###scan", "###markerless", "###intro", "###notification",
                               "###deletecache", "###reset", "###logout"}) {
        EXPECT_TRUE(side_links.count(action)) << action;
    }
}

TEST_F(ContentApiTest, OversizedBodiesAreRefused) {
    // One byte over the limit is the smallest body that must be refused, so this also catches a
    // limit that is off by one. The address and content type are those of a real login, which
    // leaves the size as the only reason.
    const std::string body(server::ContentServer::kMaxBodyBytes + 1, 'a');
    const auto result =
        Share()->Post("/account/api/userLogin", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
}

TEST(ContentServerStart, SecondStartReusesItsCertificateAuthority) {
    const auto data = FreshDataDir("restart");
    // Declared outside the block so that it outlives the first server.
    std::string first_ca;
    {
        // The inner block destroys this server before the second one starts on the same data
        // folder.
        server::ContentServer first({.content_dir = DemoTenant(), .data_dir = data});
        first.Start();
        EXPECT_EQ(first.CertificatesOrigin(), server::CertificateOrigin::Created);
        first_ca = FileBytes(first.CaFile());
        // The mask keeps only the read, write and execute bits. What remains must be exactly 0600,
        // so that no other account on the machine can read the private key.
        EXPECT_EQ(std::filesystem::status(data / "server-key.pem").permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    server::ContentServer second({.content_dir = DemoTenant(), .data_dir = data});
    second.Start();
    EXPECT_EQ(second.CertificatesOrigin(), server::CertificateOrigin::Reused);
    // A client that trusts the first authority must still accept the server after a restart, so
    // the file has to be identical, not just valid.
    EXPECT_EQ(FileBytes(second.CaFile()), first_ca);
    for (const auto& [address, port] :
         {std::pair{"127.0.0.1", second.ContentPort()}, {"127.0.0.2", second.SharePort()}}) {
        // The content and share sides listen on different addresses and ports. Each is reached
        // with the reused authority file, so a reply shows that its certificate is accepted there.
        const auto probe = TrustingClient(address, port, second.CaFile())->Get("/generate_204");
        ASSERT_TRUE(probe) << address;
        EXPECT_EQ(probe->status, 204);
    }
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace server_test

// The content folder check names each bad file with its reason and passes sound content.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "server/check/content_check.h"
#include "tests/server/server_fixture.h"
#include "tests/support/tls_test_server.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// Builds one MP4 box: a four-byte length, the type, then the body. The length counts its own eight
// header bytes, so a 12-byte body gives 20, written as 00 00 00 14. `type` must be exactly four
// characters or the length no longer matches.
std::string Box(const std::string& type, const std::string& body) {
    const auto size = static_cast<std::uint32_t>(body.size() + 8);
    std::string box;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Most significant byte first, as MP4 stores its numbers whatever the host's byte order.
        box.push_back(static_cast<char>((size >> shift) & 0xff));
    }
    return box + type + body;
}

// The smallest box tree of an MP4 file with one video track in `codec`.
std::string Mp4With(const std::string& codec, const std::string& handler = "vide") {
    // The handler type sits after eight zero bytes; it is what tells a video track ("vide") from a
    // sound track ("soun").
    const std::string hdlr = Box("hdlr", std::string(8, '\0') + handler + std::string(12, '\0'));
    // One sample entry whose box type is the codec's name. The count needs its explicit length of
    // 4, because a string built from the bare literal would end at its first zero byte.
    const std::string stsd = Box("stsd", std::string(4, '\0') + std::string("\0\0\0\1", 4) +
                                             Box(codec, std::string(78, '\0')));
    const std::string trak = Box("trak", Box("mdia", hdlr + Box("minf", Box("stbl", stsd))));
    // The movie box comes last, so a reader has to step over ftyp and mdat by their lengths to
    // reach the track.
    return Box("ftyp", "isom" + std::string(4, '\0') + "isom") + Box("mdat", "frames") +
           Box("moov", trak);
}

// Creates the parent folders first, since a stream does not, and replaces a file that exists. The
// temporary stream closes at the end of its statement, so the bytes are written before a check
// reads them.
void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(ContentCheck, NamesEachBadFileWithItsReason) {
    test_support::TempDir dir;
    const fs::path root = dir.Path() / "tenant";
    // Works on a copy, so the damage done below never touches the demo content other tests read.
    fs::copy(DemoTenant(), root, fs::copy_options::recursive);
    // The demo's videos are stand-ins without a movie box: sound ones in their place.
    for (const auto& video : fs::directory_iterator(root / "Video")) {
        Write(video.path(), Mp4With("avc1"));
    }
    Write(root / "Video/good.mp4", Mp4With("avc1"));
    Write(root / "Video/sound_only.mp4", Mp4With("mp4a", "soun"));
    Write(root / "Video/odd_codec.mp4", Mp4With("xyz1"));
    Write(root / "Video/not_video.mp4", "<html>404</html>");
    // A damaged box whose type is not text: named escaped, nothing binary on the terminal.
    Write(root / "Video/damaged.mp4", Box("ftyp", "isom" + std::string(4, '\0') + "isom") +
                                          std::string("\0\0\1\0\xff'\x80\"", 8));
    Write(root / "markers/broken.json", "{\"active\": ");
    // Parses as JSON, unlike the truncated file above, but its top level is an array.
    Write(root / "markers/list.json", "[]");
    Write(root / "assetbundle_android/2019/garbage", "not a bundle");
    // Carries a .png name over GIF bytes, so only a look at the content can refuse it.
    Write(root / "thumbnails/fake.png", "GIF89a");
    Write(root / "menus/side_menu.json", R"({"sideMenu": [{"name": "Home"}]})");

    const auto problems = server::CheckContentFolder(root);
    // Keyed by file, so several problems with one file count once in the size comparison below.
    std::map<std::string, std::string> found;
    for (const auto& problem : problems) {
        found[problem.file] = problem.reason;
    }
    // Each reason is only the beginning of the expected text. In damaged.mp4 the second box claims
    // 0x100 = 256 bytes where 8 remain; its type bytes ff and 80 and the quote come out escaped,
    // the apostrophe as it is.
    const std::map<std::string, std::string> expected_start = {
        {"markers/broken.json", "not JSON"},
        {"markers/list.json", "not a JSON object"},
        {"menus/side_menu.json", "a menu entry the app cannot read"},
        {"assetbundle_android/2019/garbage", "asset bundle the app cannot open"},
        {"Video/sound_only.mp4", "no video track"},
        {"Video/odd_codec.mp4", "video codec \"xyz1\""},
        {"Video/not_video.mp4", "not an MP4 file"},
        {"Video/damaged.mp4", "not an MP4 file (box \"\\xff'\\x80\\x22\" runs past the end)"},
        {"thumbnails/fake.png", "not a PNG or JPEG picture"},
    };
    for (const auto& [file, reason] : expected_start) {
        ASSERT_TRUE(found.count(file)) << file << " was not named";
        EXPECT_EQ(found[file].rfind(reason, 0), 0u) << file << ": " << found[file];
    }
    // With every expected file found above, equal sizes mean nothing else was named, good.mp4 and
    // the replaced demo videos included. The loop's ASSERT also ensures that `problems` is not
    // empty when front() is called.
    EXPECT_EQ(found.size(), expected_start.size()) << "unexpected: " << problems.front().file;
}

TEST(ContentCheck, TheDemoTenantsFilesReadAsTheAppExpects) {
    // The demo's videos are stand-ins without a movie box; everything else must pass.
    for (const auto& problem : server::CheckContentFolder(DemoTenant())) {
        EXPECT_EQ(problem.file.rfind("Video/", 0), 0u) << problem.file << ": " << problem.reason;
    }
}

TEST(ContentCheck, AMissingDeviceDatabaseHalfAndBadAccountsAreNamed) {
    test_support::TempDir dir;
    // Only the .dat half is written, so the .xml half has to be reported.
    Write(dir.Path() / "share/KorvexDeviceData.dat", "half of a pair");
    Write(dir.Path() / "accounts.json", R"({"accounts": [{"email": "a@b.c"}]})");
    const auto problems = server::CheckContentFolder(dir.Path());
    // Fatal, because the lines below index three entries. They also fix the order of the report,
    // which is not alphabetical: version.json comes before the share folder.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].file, "accounts.json");
    EXPECT_NE(problems[0].reason.find("malformed"), std::string::npos) << problems[0].reason;
    EXPECT_EQ(problems[1].file, "version.json");
    EXPECT_EQ(problems[1].reason, "missing");
    EXPECT_EQ(problems[2].file, "share/KorvexDeviceData.xml");
    EXPECT_EQ(problems[2].reason, "missing");
}

// Content a record names but that is gone: the files the app would fail to fetch.
TEST(ContentCheck, EveryFileARecordNamesThatIsMissingIsNamed) {
    test_support::TempDir dir;
    const fs::path root = dir.Path() / "tenant";
    fs::copy(DemoTenant(), root, fs::copy_options::recursive);
    fs::remove(root / "Video/premium_video.mp4");
    fs::remove(root / "assetbundle_android/robot3d");
    fs::remove(root / "version.json");
    fs::remove(root / "thumbnails/globe.jpg");
    fs::remove(root / "assetbundle_android/2019/robot");
    // Starts with the content server's placeholder but climbs out of the folder with "..", so it
    // must be reported as outside, not as missing.
    Write(root / "markers/escape.json",
          R"({"videoData": {"video_path": "{{content_server}}../../etc/passwd"}})");
    // A video on another host is no file of this folder; the expected list has no line for it, so
    // naming it would fail the test.
    Write(root / "markers/elsewhere.json",
          R"({"videoData": {"video_path": "https://cdn.example/a.mp4"}})");

    // A list of pairs, not a map, because markerless.json is named twice, once for each file it
    // lacks. The final comparison therefore checks order and full reasons too.
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& problem : server::CheckContentFolder(root)) {
        // Dropping these does not hide the removed video: that problem is filed under the marker
        // record that names it.
        if (problem.file.rfind("Video/", 0) != 0) {  // the demo's stand-in videos
            named.emplace_back(problem.file, problem.reason);
        }
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"markers/escape.json",
         "names a file outside the content folder: \"{{content_server}}../../etc/passwd\""},
        {"markers/premium_video.json", "names Video/premium_video.mp4, which is missing"},
        {"markers/robot_3d.json", "names assetbundle_android/robot3d, which is missing"},
        {"markerless.json", "names assetbundle_android/2019/robot, which is missing"},
        {"markerless.json", "names thumbnails/globe.jpg, which is missing"},
        {"version.json", "missing"},
    };
    EXPECT_EQ(named, expected);
}

}  // namespace
}  // namespace server_test

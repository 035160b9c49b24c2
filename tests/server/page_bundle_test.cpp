// A page's 3D bundle set from the dashboard: taken only when the app's bundle reader opens it and
// finds the model the app asks for (the page's own name), stored where the page's record then
// points, and refused plainly with nothing written otherwise.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

#include "content3d/gltf_writer.h"
#include "content3d/mesh_shapes.h"
#include "formats/glb_container.h"
#include "server/check/content_check.h"
#include "server/pages/page_content.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

std::string BundleOf(const std::string& model_name) {
    content3d::ModelNode model;
    model.name = model_name;
    content3d::ModelNode part;
    part.name = "btn1";
    part.mesh = content3d::MakeBox(glm::vec3(1.0f));
    model.children.push_back(part);
    const auto bytes = content3d::EncodeGlb(std::span(&model, 1));
    return {bytes.begin(), bytes.end()};
}

// A copy of the demo tenant with a switched-off video page "chapter 1", as publishing leaves it.
class PageBundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content_ = FreshDataDir("bundle-content");
        fs::copy(DemoTenant(), content_, fs::copy_options::recursive);
        auto record = nlohmann::json::parse(FileBytes(content_ / "markers" / "Robot.json"));
        record["marker_type"] = "video";
        record["active"] = 0;
        record["assets_name"] = "chapter 1";
        std::ofstream(content_ / "markers" / "chapter 1.json") << record.dump(2);
    }
    void TearDown() override { fs::remove_all(content_); }

    nlohmann::json Record(const std::string& name) const {
        return nlohmann::json::parse(FileBytes(content_ / "markers" / (name + ".json")));
    }

    fs::path content_;
};

TEST_F(PageBundleTest, ABundleWithThePagesModelIsStoredWhereTheRecordPoints) {
    const std::string bundle = BundleOf("chapter 1");
    ASSERT_EQ(server::SavePageBundle(content_, "chapter 1", bundle), "");

    EXPECT_EQ(FileBytes(content_ / "assetbundle_android" / "chapter1"), bundle);
    const auto record = Record("chapter 1");
    EXPECT_EQ(record["marker_type"], "3d");
    EXPECT_EQ(record["active"], 1);
    EXPECT_EQ(record["videoData"]["video_path"], "{{content_server}}assetbundle_android/chapter1");
    // The content check finds the file the record names and opens it as the app would.
    for (const auto& problem : server::CheckContentFolder(content_)) {
        ADD_FAILURE() << problem.file << ": " << problem.reason;
    }
    // Replaced by a second upload, in place.
    content3d::ModelNode two;
    two.name = "chapter 1";
    two.mesh = content3d::MakeSphere(0.5f, 8, 6);
    const auto second = content3d::EncodeGlb(std::span(&two, 1));
    ASSERT_EQ(server::SavePageBundle(content_, "chapter 1", {second.begin(), second.end()}), "");
    EXPECT_EQ(FileBytes(content_ / "assetbundle_android" / "chapter1"),
              std::string(second.begin(), second.end()));
}

TEST_F(PageBundleTest, HostileOrUnusableBundlesAreRefusedAndNothingIsWritten) {
    const std::string good = BundleOf("chapter 1");
    // A glTF binary whose buffer names a file outside the bundle.
    const std::string outside_json =
        R"({"asset":{"version":"2.0"},"buffers":[{"uri":"../../accounts.json","byteLength":16}],)"
        R"("scenes":[{"nodes":[0]}],"nodes":[{"name":"chapter 1"}]})";
    const auto outside = content3d::JoinGlb(outside_json, {});
    // A zip archive: a bundle is never unpacked, whatever it would expand to.
    const std::string zip =
        std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + std::string(4096, '\0');
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::string refusal_starts;
    };
    const Case cases[] = {
        {"a picture", "chapter 1", FileBytes(DemoTenant() / "thumbnails" / "robot.png"),
         "the bundle cannot be opened by the app: "},
        {"a zip archive", "chapter 1", zip, "the bundle cannot be opened by the app: "},
        {"truncated", "chapter 1", good.substr(0, good.size() / 2),
         "the bundle cannot be opened by the app: "},
        {"empty", "chapter 1", "", "the bundle cannot be opened by the app: "},
        {"a buffer outside the bundle", "chapter 1", std::string(outside.begin(), outside.end()),
         "the bundle cannot be opened by the app: "},
        {"another model", "chapter 1", BundleOf("robot"),
         "the bundle has no model named \"chapter 1\" (the app loads the page's own name); it "
         "offers \"robot\""},
        {"a name with ../", "../accounts", good, "no page is called that"},
        {"a page never published", "chapter 2", good,
         "publish the page first: it has no marker record"},
        {"a name with nothing to name its file", "- -", good,
         "a page with a 3D bundle needs a letter, digit or '_' in its name"},
        {"larger than the app opens", "chapter 1",
         std::string(server::PageContentLimits::kMaxBundleBytes + 1, 'x'),
         "the bundle is larger than 64 MiB"},
    };
    const auto before = FilesUnder(content_);
    for (const Case& c : cases) {
        const std::string refusal = server::SavePageBundle(content_, c.name, c.bytes);
        EXPECT_EQ(refusal.rfind(c.refusal_starts, 0), 0u) << c.what << ": " << refusal;
    }
    EXPECT_EQ(FilesUnder(content_), before);
}

TEST_F(PageBundleTest, APageDoesNotTakeAnotherPagesBundleFile) {
    ASSERT_EQ(server::SavePageBundle(content_, "chapter 1", BundleOf("chapter 1")), "");
    auto record = Record("chapter 1");
    record["assets_name"] = "chapter-1";
    std::ofstream(content_ / "markers" / "chapter-1.json") << record.dump(2);
    // "chapter-1" cleans to the same file name as "chapter 1".
    EXPECT_EQ(server::SavePageBundle(content_, "chapter-1", BundleOf("chapter-1")),
              "the bundle file \"chapter1\" is already page \"chapter 1\"'s: rename one of the "
              "pages");
    EXPECT_EQ(FileBytes(content_ / "assetbundle_android" / "chapter1"), BundleOf("chapter 1"));
}

}  // namespace
}  // namespace server_test

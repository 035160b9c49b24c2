// The cylinder video: the surface built on the found target, chroma key, usage reports and
// the unload that forces a new request.
#include <algorithm>
#include <vector>

#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "tests/video/video_fixture.h"

namespace video_test {
namespace {

// Drives the cylinder controller through found, started, resumed, ended and lost states, and reads
// the outcome from the surface object, the simulated player's recorded calls and the log. A test
// passes a record to SetMarkerInfo, then advances the world clock so that the player's ready and
// first-frame events can arrive. The surface is built separately by the found-target call, which
// needs no record. The record is held by reference on both sides, so what the controller writes
// into it shows up in the test's own copy of the reference.
class CylinderVideo : public VideoWorld {
  protected:
    engine::GameObject& Surface() { return world.Object("CylinderVideoPlayManager._videoScreen"); }
    engine::Renderer& Renderer() { return *Surface().GetComponent<engine::Renderer>(); }
    // Sets assets_name afresh on each call, which matters after an unload has emptied the name in
    // an earlier record.
    MarkerInfoRef CylinderRecord() {
        auto info = Record("https://content.test/Video/can.mp4");
        info->assets_name = "can";
        info->isCylinder = true;
        return info;
    }
};

TEST_F(CylinderVideo, FoundTargetGetsAConeSurfaceTurnedDownItsAxis) {
    engine::GameObject& can = world.runtime().scenes().ActiveScene().CreateGameObject("can");
    cylinder().OnTrakingFound(can, 2, 1, 1);
    EXPECT_TRUE(world.log.Contains("Create Cylinder"));
    const auto& mesh = Surface().GetComponent<engine::MeshFilter>()->mesh;
    EXPECT_EQ(mesh.vertices.size(), 20u);  // the scene's defaults: 10 segments, outside only
    EXPECT_EQ(Surface().transform().parent(), &can.transform());
    ExpectNear(Surface().transform().localPosition(), {0, 1, 0}, "on the target");
    // The cone is built along its own z axis; the quarter turn about x lays that axis along -y, so
    // the surface hangs down from its top ring.
    EXPECT_TRUE(SameRotation(Surface().transform().localRotation(), {90, 180, 0}));
    // The top ring (z = 0) lands at y = 1, the bottom ring (z = height) at y = 1 - height.
    const glm::mat4 world_of = Surface().transform().localToWorldMatrix();
    EXPECT_NEAR((world_of * glm::vec4(mesh.vertices[0], 1)).y, 1, 1e-5f);
    // Vertex 10 opens the second ring of ten. With height 2 it lands at 1 - 2 = -1.
    EXPECT_NEAR((world_of * glm::vec4(mesh.vertices[10], 1)).y, -1, 1e-5f);
    // Finding the target only builds and places the surface. It stays invisible until a video has
    // started on it.
    EXPECT_FALSE(Renderer().enabled);
    EXPECT_EQ(player().RenderTarget(), Surface().name());
}

TEST_F(CylinderVideo, ChromaKeyTakesTheRecordsColourAndRanges) {
    struct Case {
        std::string hex;
        glm::vec4 key;
    };
    // Six digits give an alpha of 1 and eight digits carry their own, so 80 becomes 128/255. A
    // missing hash, a wrong digit count or an empty string gives zero in all four channels, alpha
    // included.
    const std::vector<Case> cases{{"#00FF00", {0, 1, 0, 1}},
                                  {"#FF000080", {1, 0, 0, 128.0f / 255}},
                                  {"00FF00", {0, 0, 0, 0}},
                                  {"#12345", {0, 0, 0, 0}},
                                  {"", {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        auto info = CylinderRecord();
        info->videoData.green_screen = true;
        info->videoData.hex_color = c.hex;
        info->videoData.chroma_range = 0.25f;
        info->videoData.chroma_hue_range = 0.125f;
        // The URL is the same on each pass and nothing unloads in between, so the key and ranges
        // must be taken from the record on every call, not just on a load.
        cylinder().SetMarkerInfo(info);
        const auto& material = Renderer().material;
        EXPECT_EQ(material.name, "matChromaKey");
        const glm::vec4 key = material.GetColor("_CKCol").value();
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(key[channel], c.key[channel], 1e-6f) << c.hex;
        EXPECT_EQ(material.GetFloat("_Range"), 0.25f);
        EXPECT_EQ(material.GetFloat("_HueRange"), 0.125f);
    }
    auto plain = CylinderRecord();
    cylinder().SetMarkerInfo(plain);
    EXPECT_EQ(Renderer().material.name, "matNormal");
}

TEST_F(CylinderVideo, ResumeIsReportedAgainAndShowsTheIndicatorUntilTheNextFirstFrame) {
    auto info = CylinderRecord();
    cylinder().SetMarkerInfo(info);
    world.Advance(1.0);
    EXPECT_TRUE(Renderer().enabled);
    EXPECT_FALSE(world.Shown("CylinderVideoPlayManager.panel_Loading"));
    cylinder().SetMarkerInfo(info);  // found again without a loss
    EXPECT_TRUE(world.log.Contains("Cylinder...Old"));
    EXPECT_TRUE(world.Shown("CylinderVideoPlayManager.panel_Loading"));
    world.Advance(0.5);
    // One report for the load and one for the resume, while the flat controller reports just the
    // load. The player itself still sees a single Load.
    EXPECT_EQ(UsageReports(), 2u);
    EXPECT_EQ(player().CallCount("Load https://content.test/Video/can.mp4"), 1);
}

TEST_F(CylinderVideo, UnloadEmptiesTheSharedRecordSoTheSameCylinderIsAskedForAgain) {
    auto info = CylinderRecord();
    // Set by hand because the test calls the controller directly; otherwise the later check that
    // the flag is cleared would prove nothing.
    AppManager::Instance->isCylinder = true;
    cylinder().SetMarkerInfo(info);
    world.Advance(1.0);
    cylinder().OnTrackingLost();
    EXPECT_EQ(info->assets_name, "");  // the pipeline's own record
    EXPECT_FALSE(AppManager::Instance->isCylinder);
    EXPECT_TRUE(player().Url().empty());
    EXPECT_FALSE(Renderer().enabled);
    EXPECT_FALSE(world.Shown("CylinderVideoPlayManager.btnClose"));
    EXPECT_TRUE(world.log.Contains("Stop...Cylinder"));
    EXPECT_TRUE(LeadToldContentGone());
    cylinder().SetMarkerInfo(CylinderRecord());  // the next record loads anew
    EXPECT_EQ(player().CallCount("Load https://content.test/Video/can.mp4"), 2);
}

TEST_F(CylinderVideo, FlatControllerIgnoresTheCylindersVideoEvents) {
    auto info = CylinderRecord();
    // With looping off the video reaches its end, which is the event that both controllers could
    // react to.
    info->videoData.is_loop = 0;
    // Ready at 0.5 s plus 2 s of playback ends the video at about 2.5 s, inside the 3 s advanced
    // below.
    player().Script(info->assets_url, {.ready_after = 0.5, .ends_after = 2.0});
    world.log.Clear();  // start-up's own returns to scanning unload through the flat one
    video().SetMarkerInfo(Record());
    world.Advance(1.0);
    video().Unload();  // as the pipeline does before a cylinder video
    cylinder().SetMarkerInfo(info);
    world.Advance(3.0);
    // Compares whole lines, because "Unload" is also the start of "Unload...Cylinder" and a
    // substring search would count both.
    const auto lines_equal = [this](std::string_view text) {
        return std::count_if(world.log.Lines().begin(), world.log.Lines().end(),
                             [text](const engine::LogLine& line) { return line.text == text; });
    };
    EXPECT_EQ(lines_equal("OnLoad......."), 1);  // the flat video's own ready only
    EXPECT_EQ(lines_equal("OnLoad.......cylinder"), 1);
    EXPECT_EQ(lines_equal("Unload...Cylinder"), 1);  // the cylinder's own end action
    EXPECT_EQ(lines_equal("Unload"), 0);             // not the flat one's
}

}  // namespace
}  // namespace video_test

// The catalogue: its request, the grid's sizes, cells and thumbnails, and picking a model.
#include <filesystem>

#include <gtest/gtest.h>

#include "content3d/gltf_writer.h"
#include "content3d/mesh_shapes.h"
#include "engine/ui/grid_layout_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "markerless/cell_markerless.h"
#include "markerless/markerless_menu_column_manager.h"
#include "tests/markerless/ground_plane_world.h"

namespace markerless_test {
namespace {

// Checks the markerless catalogue by loading the GroundPlane scene on a simulated phone and
// reading back what its objects show, log and request. The catalogue reply is routed before the
// app starts, so GroundPlaneWorld has already processed it when a test body runs. The tests then
// deliver or fail pictures, change sizes or click a cell's button, and follow the effect through
// MarkerlessHandler::Instance and the recorded requests. Cells are looked up with inactive ones
// included, so they are still found while their panel is hidden.
std::vector<CellMarkerless*> Cells(test_support::World& world) {
    return world.Object("MarkerlessHandler._Content")
        .GetComponentsInChildren<CellMarkerless>(engine::IncludeInactive::Yes);
}

TEST(MarkerlessCatalogue, RequestedWithoutRandomValueAndShownAsCells) {
    GroundPlaneWorld scene;
    auto& world = scene.world;
    ASSERT_EQ(
        world.web().RequestsTo(Constant::BASE_URL + Constant::APP_URL + "/getMarkerless").size(),
        1u);
    // The world fixes the random source at 0.25, so a random value would show up here as t=0.25;
    // comparing the whole URL proves that none is added.
    EXPECT_EQ(
        world.web().RequestsTo(Constant::BASE_URL + Constant::APP_URL + "/getMarkerless")[0].url,
        "https://content.lumora-ar.example/AppAPIV6.17/getMarkerless.php?rebrandID=Lumora");
    EXPECT_FALSE(world.Shown("MarkerlessHandler.panel_Loading"));
    EXPECT_TRUE(world.Shown("MarkerlessHandler.panel_Markerles"));
    EXPECT_FALSE(world.Shown("MarkerlessHandler.btnGallery"));
    EXPECT_EQ(MarkerlessHandler::MARKERLESS_COUNT, 2);
    const auto cells = Cells(world);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->txtName->text(), "Solar system");
    EXPECT_EQ(cells[1]->txtName->text(), "Unicode");

    const auto& loads = world.device().images.Requests();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_TRUE(loads[0].cache.enabled);
    EXPECT_EQ(loads[0].cache.lifetime_seconds, 600.0);
    // Thumbnails in any order; a cell without one keeps its title alone.
    world.device().images.Deliver("https://img.example/u.png");
    // The second picture is delivered first, so a result matched to cells by order of arrival
    // would land in cells[0].
    EXPECT_EQ(cells[1]->thumbnail->sprite, "https://img.example/u.png");
    EXPECT_EQ(cells[1]->thumbnailAnimation->LastTrigger(), "show");
    EXPECT_EQ(cells[0]->thumbnail->sprite, "");
    // A thumbnail that fails keeps the cell's placeholder and says why in one line.
    const int errors_before = world.log.Count("Thumbnail ");
    // The sprite is empty up to here, so a failure that cleared it would go unnoticed without a
    // value to lose.
    cells[0]->thumbnail->sprite = "placeholder";
    world.device().images.Fail(loads[0].url, "not a PNG or JPEG picture");
    EXPECT_EQ(cells[0]->thumbnail->sprite, "placeholder");
    EXPECT_EQ(cells[0]->thumbnailAnimation->LastTrigger(), "");
    EXPECT_EQ(world.log.Count("Thumbnail "), errors_before + 1);
    EXPECT_TRUE(world.log.Contains("Thumbnail " + loads[0].url + ": not a PNG or JPEG picture"));
}

// GroundPlaneWorld routes its reply with status 200, so this test builds the world by hand; the
// failing route has to be in place before the scene loads and asks for it.
TEST(MarkerlessCatalogue, FailedRequestLeavesTheOverlayUp) {
    test_support::World world;
    world.web().Route(CatalogueUrl(), {.status = 500, .body = "down"});
    world.Start();
    world.runtime().scenes().LoadScene("GroundPlane");
    world.Advance(0.2);
    EXPECT_TRUE(world.Shown("MarkerlessHandler.panel_Loading"));
    EXPECT_TRUE(Cells(world).empty());
}

TEST(MarkerlessCatalogue, GridSizesFollowTheWidthAndItemCount) {
    GroundPlaneWorld scene("{}");
    auto& container = scene.world.Object("MarkerlessHandler.Container");
    auto& columns = *container.GetComponent<MarkerlessMenuColumnManager>();
    // 1000 wide, margins 10 and 10, two columns.
    EXPECT_FLOAT_EQ(columns.WIDT, 480.0f);
    // 480 * 0.73239434 + 10 is about 361.55. The grid cell takes this height unchanged, but is 10
    // wider than WIDT: 490.
    EXPECT_FLOAT_EQ(columns.cellHeight, 480.0f * 0.73239434f + 10.0f);
    const glm::vec2 cell = container.GetComponent<engine::ui::GridLayoutGroup>()->cellSize;
    EXPECT_FLOAT_EQ(cell.x, 490.0f);
    EXPECT_FLOAT_EQ(cell.y, columns.cellHeight);
    EXPECT_TRUE(scene.world.log.Contains("CELL width = 480"));
    // "{}": an empty grid one row high plus 80, overlay hidden.
    auto& rect = *container.GetComponent<engine::ui::RectTransform>();
    EXPECT_FLOAT_EQ(rect.sizeDelta.y, columns.cellHeight + 80.0f);
    EXPECT_FALSE(scene.world.Shown("MarkerlessHandler.panel_Loading"));

    columns.cellHeight = 100.0f;
    // The expected heights fit (items / 2 + 1) rows of 100 plus 80, with whole-number division: 7
    // items give 4 rows and 480, 5 give 3 rows and 380. An even count gets one row more than it
    // fills, so 4 items also give 380, and 0 items give 180.
    for (const auto& [items, height] :
         {std::pair{7, 480.0f}, {5, 380.0f}, {4, 380.0f}, {0, 180.0f}}) {
        columns.updateContainerHeight(items);
        EXPECT_FLOAT_EQ(rect.sizeDelta.y, height) << items << " items";
        EXPECT_FLOAT_EQ(rect.sizeDelta.x, 0.0f);
    }
}

TEST(MarkerlessCatalogue, PickingRequestsTheBundleUnderItsCleanedName) {
    GroundPlaneWorld scene;
    auto& world = scene.world;
    auto cells = Cells(world);
    ASSERT_EQ(cells.size(), 2u);
    struct Case {
        std::size_t cell;
        std::string cleaned;
        std::string marker;
    };
    // Cleaning lowercases these names and drops the space, hyphen, underscore and non-ASCII
    // letters, while the digit stays. "Ünïcode_Model" becomes "ncodemodel": Ü and ï vanish with no
    // plain letter in their place.
    for (const Case& c :
         {Case{0, "solarsystem2", "Solar System-2"}, Case{1, "ncodemodel", "Ünïcode_Model"}}) {
        world.log.Clear();
        // Without this the panel would still be hidden from the previous pick, and the check below
        // that picking hides it would prove nothing in the second round.
        world.Call("MarkerlessHandler.closeBtn");  // the catalogue back
        ASSERT_TRUE(cells[c.cell]->gameObject().GetComponent<engine::ui::Button>()->Click());
        auto& handler = *MarkerlessHandler::Instance;
        EXPECT_EQ(handler.selectedMarker, c.marker);
        EXPECT_EQ(world.web()
                      .RequestsTo(Constant::BASE_URL + "assetbundle_android/2019/" + c.cleaned)
                      .size(),
                  1u);
        EXPECT_FALSE(world.Shown("MarkerlessHandler.panel_Markerles"));
        EXPECT_EQ(world.Object("Header").GetComponent<engine::Animator>()->LastTrigger(), "hide");
    }
}

// The cleaned name names the bundle and its cache file; the unchanged name is the marker the
// usage report and the marker-info request carry.
TEST(MarkerlessCatalogue, APickedModelIsCachedUnderItsCleanedNameAndReportedUnderItsOwn) {
    GroundPlaneWorld scene;
    auto& world = scene.world;
    content3d::ModelNode model;
    model.name = "solarsystem2";
    model.mesh = content3d::MakeBox({1.0f, 1.0f, 1.0f});
    const std::vector<content3d::ModelNode> models{model};
    const std::vector<std::uint8_t> bytes = content3d::EncodeGlb(models);
    // The body is a real GLB file, so the pick runs through download, caching and decoding before
    // the model appears under spawnPos.
    world.web().Route(Constant::BASE_URL + "assetbundle_android/2019/solarsystem2",
                      {.status = 200, .body = std::string(bytes.begin(), bytes.end())});
    // Drops the start-up traffic, so the counts of one below belong to this pick alone.
    world.web().ClearRequests();
    ASSERT_TRUE(Cells(world)[0]->gameObject().GetComponent<engine::ui::Button>()->Click());
    world.Advance(0.5);

    EXPECT_TRUE(std::filesystem::is_regular_file(world.data.Path() / "ARAssets" / "solarsystem2"));
    EXPECT_NE(MarkerlessHandler::Instance->spawnPos->transform().Find("solarsystem2"), nullptr);
    const auto reports = world.web().RequestsTo(core::ApiUrl("registerUser.php"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].url, core::ApiUrl("registerUser.php") +
                                  "Model=Solar%20System-2&unique_id=sim-device-0001&rebrand_id=" +
                                  Constant::REBRAND_ID +
                                  "&type=markerless&os=Android&version=2.5&lat=0&long=0&t=0.25");
    const auto infos = world.web().RequestsTo(core::ApiUrl("get-marker-info.php"));
    ASSERT_EQ(infos.size(), 1u);
    // Unlike the usage report, which carries Constant::REBRAND_ID, this request sends
    // rebrand_id=0. The t=0.25 in both comes from the fixed random source.
    EXPECT_EQ(infos[0].url, core::ApiUrl("get-marker-info.php") +
                                "marker_name=Solar%20System-2&ud_id=sim-device-0001"
                                "&rebrand_id=0&t=0.25");
}

}  // namespace
}  // namespace markerless_test

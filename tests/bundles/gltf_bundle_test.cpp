// Bundle files: what the writer produces the reader gives back, broken or hostile files fail to
// open with a reason, and the demo tenant's bundles hold the objects the app asks for.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "content3d/gltf_writer.h"
#include "content3d/mesh_shapes.h"
#include "formats/glb_container.h"
#include "formats/gltf_bundle.h"

namespace content3d {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes small model trees to GLB bytes, opens them again and compares names, poses, geometry and
// colours, then damages such files to check the reason given for refusing them. Most cases start
// from SampleRoots and EncodeGlb; WithJson edits the JSON part and Prefix cuts the end off, so a
// broken file differs from a good one in a known place. The last two tests open the demo tenant's
// own bundles and walk them with ForEachPart, which carries a pose down the tree.
MeshData Triangle() {
    MeshData mesh;
    mesh.positions = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, -1.0f}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.texcoords = {{0, 0}, {1, 0}, {0, 1}};
    mesh.indices = {0, 1, 2};
    mesh.bounds = BoundsOf(mesh.positions);
    return mesh;
}

constexpr glm::vec4 kBodyColour{0.25f, 0.4f, 0.75f, 1.0f};

// Returns a new box on each call, so a test can compare what it read back with a copy that never
// went through a file.
MeshData PaintedBox() {
    MeshData box = MakeBox({1.0f, 2.0f, 3.0f});
    box.base_color = kBodyColour;
    return box;
}

// A robot with a blue body, a tilted head and a "btn1" part, next to a second top-level object
// "Robot".
std::vector<ModelNode> SampleRoots() {
    ModelNode robot{"robot", {0.0f, 1.0f, 0.0f}, {}, glm::vec3(2.0f), std::nullopt, {}};
    ModelNode body{"body", {}, {}, glm::vec3(1.0f), PaintedBox(), {}};
    // Triangle has no colour set, unlike the box, so one tree covers meshes both with and without
    // a material.
    body.children.push_back({"btn1", {0.0f, 0.5f, 0.2f}, {}, glm::vec3(1.0f), Triangle(), {}});
    ModelNode head{"head",          {},         glm::angleAxis(0.5f, glm::vec3(0, 1, 0)),
                   glm::vec3(1.0f), Triangle(), {}};
    robot.children = {body, head};
    ModelNode other{"Robot", {}, {}, glm::vec3(1.0f), std::nullopt, {}};
    return {robot, other};
}

// Meant for bytes that should open. It returns a value, and a gtest ASSERT works only in functions
// returning void, so the check is an EXPECT; cases that expect a failure call OpenBundleBytes
// themselves.
Bundle Open(const Bytes& bytes) {
    auto bundle = OpenBundleBytes(bytes);
    EXPECT_TRUE(bundle) << bundle.Error();
    return std::move(*bundle);
}

TEST(GltfBundle, RoundTripKeepsNamesHierarchyPosesGeometryAndColours) {
    const std::vector<ModelNode> roots = SampleRoots();
    std::optional<ModelNode> robot;
    {
        Bundle bundle = Open(EncodeGlb(roots));
        EXPECT_EQ(bundle.AssetNames(), (std::vector<std::string>{"robot", "Robot"}));
        // Parents come before their children, and one top-level tree is finished before the next
        // begins.
        EXPECT_EQ(bundle.NodeNames(),
                  (std::vector<std::string>{"robot", "body", "btn1", "head", "Robot"}));
        EXPECT_TRUE(bundle.Notes().empty());
        robot = bundle.LoadNode("robot");
    }  // the bundle is gone; the loaded tree lives on
    ASSERT_TRUE(robot);
    EXPECT_EQ(robot->translation, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(robot->scale, glm::vec3(2.0f));
    EXPECT_FALSE(robot->mesh);
    ASSERT_EQ(robot->children.size(), 2u);
    const ModelNode& body = robot->children[0];
    EXPECT_EQ(body.name, "body");
    EXPECT_EQ(body.mesh, PaintedBox());
    EXPECT_EQ(body.mesh->base_color, kBodyColour);
    // The box measures 1 by 2 by 3 around the origin, so its bounds are half of that to either
    // side: 0.5, 1 and 1.5.
    EXPECT_EQ(body.mesh->bounds, (MeshBounds{{-0.5f, -1.0f, -1.5f}, {0.5f, 1.0f, 1.5f}}));
    const ModelNode* btn1 = FindInTree(*robot, "btn1");
    ASSERT_NE(btn1, nullptr);
    EXPECT_EQ(btn1->translation, glm::vec3(0.0f, 0.5f, 0.2f));
    ASSERT_TRUE(btn1->mesh);
    EXPECT_EQ(btn1->mesh->positions[2], glm::vec3(0.0f, 2.0f, -1.0f));
    EXPECT_EQ(btn1->mesh->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(btn1->mesh->base_color, glm::vec4(1.0f));  // no material: white
    EXPECT_EQ(btn1->mesh->bounds, (MeshBounds{{0.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 0.0f}}));
    const ModelNode& head = robot->children[1];
    // The angle is computed back from the quaternion, so it is compared with a tolerance, unlike
    // the stored values above.
    EXPECT_NEAR(glm::angle(head.rotation), 0.5f, 1e-6f);
    EXPECT_EQ(head.mesh, btn1->mesh);  // one shared mesh in the file, two copies here
}

TEST(GltfBundle, NamesMatchExactlyAndTopLevelObjectsFirst) {
    Bundle bundle = Open(EncodeGlb(SampleRoots()));
    // The two names differ only in case, and the child count tells which object came back: "Robot"
    // has none, "robot" has a body and a head.
    EXPECT_EQ(bundle.LoadNode("Robot")->children.size(), 0u);
    EXPECT_EQ(bundle.LoadNode("robot")->children.size(), 2u);
    // A third spelling matches neither object, so there is no fallback that ignores case.
    EXPECT_FALSE(bundle.FindNode("ROBOT"));
    EXPECT_FALSE(bundle.FindNode(""));
    EXPECT_EQ(bundle.LoadNode("btn1")->name, "btn1");  // parts can be loaded too
}

TEST(GltfBundle, LargeMeshKeepsThirtyTwoBitIndices) {
    ModelNode big{"big", {}, {}, glm::vec3(1.0f), MakeSphere(1.0f, 300, 240), {}};
    // A 16-bit index reaches 65536 vertices at most. This guards the premise of the test: with a
    // coarser sphere the comparison below would pass without needing wide indices.
    ASSERT_GT(big.mesh->positions.size(), 65536u);
    Bundle bundle = Open(EncodeGlb(std::span<const ModelNode>(&big, 1)));
    EXPECT_EQ(bundle.LoadNode("big")->mesh, big.mesh);
}

// Re-encodes a valid file after changing its JSON.
Bytes WithJson(const std::function<void(nlohmann::json&)>& change) {
    const Bytes valid = EncodeGlb(SampleRoots());
    auto chunks = SplitGlb(valid);
    nlohmann::json doc = nlohmann::json::parse(chunks->json.begin(), chunks->json.end());
    change(doc);
    // The binary chunk goes back unchanged, so the edited JSON can contradict the data it
    // describes, which is what the broken cases need.
    return JoinGlb(doc.dump(), chunks->bin);
}

TEST(GltfBundle, ReadsNodeMatricesAsPoses) {
    Bytes bytes = WithJson([](nlohmann::json& doc) {
        // glTF does not allow a matrix beside separate translation and scale values on one node,
        // so those go first.
        doc["nodes"][0].erase("translation");
        doc["nodes"][0].erase("scale");
        // glTF lists matrices column by column. The columns (2,0,0), (0,0,2) and (0,-2,0) have
        // length 2, which is the scale; they turn y to z and z to -y, a quarter turn about x. The
        // last column is the translation (1,2,3).
        doc["nodes"][0]["matrix"] = {2, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 1, 2, 3, 1};
    });
    std::optional<ModelNode> robot = Open(bytes).LoadNode("robot");
    ASSERT_TRUE(robot);
    EXPECT_EQ(robot->translation, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(robot->scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(robot->scale.y, 2.0f, 1e-5f);
    EXPECT_NEAR(glm::degrees(glm::angle(robot->rotation)), 90.0f, 1e-3f);
    // The same rotation can be given with the opposite axis and angle sign, so only the size of
    // the x part is checked.
    EXPECT_NEAR(std::abs(glm::axis(robot->rotation).x), 1.0f, 1e-5f);
}

// Mode 1 means lines in glTF. Such a part does not make the file fail: the bundle opens with a
// note, and the node keeps a mesh that has no vertices.
TEST(GltfBundle, SkipsPartsThatAreNotTriangleLists) {
    Bytes bytes =
        WithJson([](nlohmann::json& doc) { doc["meshes"][0]["primitives"][0]["mode"] = 1; });
    Bundle bundle = Open(bytes);
    ASSERT_EQ(bundle.Notes().size(), 1u);
    EXPECT_NE(bundle.Notes()[0].find("not a triangle list"), std::string::npos);
    EXPECT_TRUE(bundle.LoadNode("body")->mesh->positions.empty());
}

// Cuts a valid file to its first `size` bytes. The size must not exceed the file's, since resize
// would then pad with zeros instead.
Bytes Prefix(std::size_t size) {
    Bytes valid = EncodeGlb(SampleRoots());
    valid.resize(size);
    return valid;
}

Bytes Nested(int depth) {
    return WithJson([depth](nlohmann::json& doc) {
        // Starts from the number 1 and wraps it in one more array per pass. The explicit array
        // call matters, because plain braces around a single JSON value may copy it instead of
        // wrapping it.
        nlohmann::json deep = 1;
        for (int i = 0; i < depth; ++i) {
            deep = nlohmann::json::array({deep});
        }
        // glTF leaves "extras" to the application, so nothing but the depth gives the reader a
        // reason to refuse the file.
        doc["nodes"][0]["extras"] = {{"deep", deep}};
    });
}

// The file is built by a function, so it is made only when its case runs. `error_part` is a piece
// of the expected reason, which leaves the rest of the wording free to change.
struct BrokenFile {
    const char* what;
    std::function<Bytes()> make;
    const char* error_part;
};

// Each case breaks one thing, so the reason can be tied to it. With nodes in the order robot,
// body, btn1, head, Robot, giving node 2 the child 0 closes the loop robot, body, btn1, robot. The
// 8-byte prefix ends inside the 12-byte GLB header, while the 200-byte one has a whole header
// whose length no longer fits.
TEST(GltfBundle, BrokenFilesFailToOpenWithAReason) {
    const BrokenFile cases[] = {
        {"empty", [] { return Bytes{}; }, "empty"},
        {"wrong magic",
         [] {
             Bytes b = EncodeGlb(SampleRoots());
             b[0] = 'x';
             return b;
         },
         "glTF"},
        {"server error page",
         [] {
             // These 15 bytes are longer than a GLB header, so the page is refused for its first
             // bytes and not for its length.
             return Bytes{'<', 'h', 't', 'm', 'l', '>', 'N', 'o',
                          't', ' ', 'F', 'o', 'u', 'n', 'd'};
         },
         "glTF"},
        {"truncated header", [] { return Prefix(8); }, "truncated"},
        {"truncated download", [] { return Prefix(200); }, "does not match the file size"},
        {"truncated chunk",
         [] {
             Bytes b = Prefix(EncodeGlb(SampleRoots()).size() - 8);
             // Bytes 8 to 11 hold the total length, lowest byte first. Correcting it gets the file
             // past the size check, so the chunk that lost 8 bytes is what fails. Two bytes are
             // enough as long as the cut leaves the upper two unchanged.
             b[8] = static_cast<std::uint8_t>(b.size());  // header agrees with the file
             b[9] = static_cast<std::uint8_t>(b.size() >> 8);
             return b;
         },
         "chunk"},
        {"JSON not an object", [] { return JoinGlb("[1, 2]", {}); }, "not an object"},
        {"JSON not JSON", [] { return JoinGlb("{\"asset\": ", {}); }, "not valid JSON"},
        {"JSON nested too deep", [] { return Nested(200); }, "deeper"},
        {"accessor index out of range",
         [] { return WithJson([](auto& d) { d["meshes"][0]["primitives"][0]["indices"] = 99; }); },
         "accessor"},
        {"buffer view past the buffer",
         [] { return WithJson([](auto& d) { d["bufferViews"][0]["byteLength"] = 1000000; }); },
         "past the end of its buffer"},
        {"absurd accessor count",
         [] { return WithJson([](auto& d) { d["accessors"][0]["count"] = 4000000000u; }); },
         "accessor 0"},
        {"buffer view of a missing buffer",
         [] { return WithJson([](auto& d) { d["bufferViews"][1]["buffer"] = 7; }); }, "buffer"},
        {"buffer in another file",
         [] { return WithJson([](auto& d) { d["buffers"][0]["uri"] = "/etc/passwd"; }); },
         "could not be read"},
        {"mesh index out of range",
         [] { return WithJson([](auto& d) { d["nodes"][1]["mesh"] = 42; }); }, "mesh index 42"},
        {"child cycle", [] { return WithJson([](auto& d) { d["nodes"][2]["children"] = {0}; }); },
         "cycle"},
        {"child of itself",
         [] { return WithJson([](auto& d) { d["nodes"][4]["children"] = {4}; }); },
         "more than one parent"},
        {"scene node out of range",
         [] { return WithJson([](auto& d) {
                  // The sample has five nodes, 0 to 4, so 9 names none of them.
                  d["scenes"][0]["nodes"] = {0, 9};
              }); },
         "scene node index 9"},
        {"triangle index past the vertices",
         [] {
             ModelNode bad{"bad", {}, {}, glm::vec3(1.0f), Triangle(), {}};
             // Three vertices allow indices 0 to 2. The writer encodes the 5 without complaint, so
             // it is up to the reader to catch it.
             bad.mesh->indices = {0, 1, 5};
             return EncodeGlb(std::span<const ModelNode>(&bad, 1));
         },
         "index 5 past the 3 vertices"},
    };
    for (const BrokenFile& c : cases) {
        auto bundle = OpenBundleBytes(c.make());
        // Stops at the first file that opens, since there is then no error to read.
        ASSERT_FALSE(bundle) << c.what;
        EXPECT_NE(bundle.Error().find(c.error_part), std::string::npos)
            << c.what << ": " << bundle.Error();
    }
}

TEST(GltfBundle, MissingFileFailsToOpen) {
    auto bundle = OpenBundle(std::filesystem::temp_directory_path() / "lumora-no-such-bundle");
    ASSERT_FALSE(bundle);
    EXPECT_NE(bundle.Error().find("cannot be read"), std::string::npos);
}

TEST(GltfBundle, WrittenFileOpensFromDisk) {
    const auto path = std::filesystem::temp_directory_path() / "lumora-bundle-test.glb";
    ASSERT_TRUE(WriteGlb(path, SampleRoots()[0]));
    auto bundle = OpenBundle(path);
    // Removed before the assertion, so the file is cleaned up even when the test ends there.
    std::filesystem::remove(path);
    ASSERT_TRUE(bundle) << bundle.Error();
    EXPECT_EQ(bundle->AssetNames(), std::vector<std::string>{"robot"});
}

// Every part with a mesh in `node`'s tree, with its pose relative to the tree's root.
void ForEachPart(const ModelNode& node, const glm::mat4& pose,
                 const std::function<void(const ModelNode&, const glm::mat4&)>& visit) {
    // Applied from right to left: scale, rotation, translation, then the parent's pose. In the
    // sample, btn1 sits at height 0.5 in a robot scaled by 2 and raised by 1, so it ends up at 1 +
    // 2 * 0.5 = 2.
    const glm::mat4 here = pose * glm::translate(glm::mat4(1.0f), node.translation) *
                           glm::mat4_cast(node.rotation) * glm::scale(glm::mat4(1.0f), node.scale);
    if (node.mesh)
        visit(node, here);
    // Children are visited even under a node without a mesh, since such a node can still move the
    // parts below it.
    for (const ModelNode& child : node.children)
        ForEachPart(child, here, visit);
}

TEST(GltfBundle, DemoBundlesHoldTheObjectsTheAppAsksForInColour) {
    const std::filesystem::path folder =
        std::filesystem::path(LUMORA_SOURCE_DIR) / "demo/tenant/assetbundle_android";
    struct Demo {
        const char* file;
        const char* object;
        bool has_btn1;
    };
    // File and object names may differ, as with robot3d and robot_3d, so both are listed. The
    // robots must have a "btn1" part and the other two models must not.
    for (const Demo& d :
         {Demo{"robot3d", "robot_3d", true}, Demo{"2019/robot", "robot", true},
          Demo{"2019/solarsystem2", "solarsystem2", false}, Demo{"2019/globe", "globe", false}}) {
        auto bundle = OpenBundle(folder / d.file);
        ASSERT_TRUE(bundle) << d.file << ": " << bundle.Error();
        EXPECT_EQ(bundle->AssetNames(), std::vector<std::string>{d.object}) << d.file;
        std::optional<ModelNode> model = bundle->LoadNode(d.object);
        ASSERT_TRUE(model) << d.file;
        ASSERT_FALSE(model->children.empty()) << d.file;
        EXPECT_EQ(FindInTree(*model, "btn1") != nullptr, d.has_btn1) << d.file;
        ForEachPart(*model, glm::mat4(1.0f), [&](const ModelNode& part, const glm::mat4&) {
            // White is what a mesh without a material gets, so any other colour shows that the
            // part has a material of its own.
            EXPECT_NE(part.mesh->base_color, glm::vec4(1.0f)) << d.file << ": " << part.name;
        });
    }
}

TEST(GltfBundle, TheDemoPagesRobotStandsAboutHalfAPageTall) {
    auto bundle = OpenBundle(std::filesystem::path(LUMORA_SOURCE_DIR) /
                             "demo/tenant/assetbundle_android/robot3d");
    ASSERT_TRUE(bundle) << bundle.Error();
    std::optional<ModelNode> robot = bundle->LoadNode("robot_3d");
    ASSERT_TRUE(robot);
    // The 3D view shows it at 0.028 of its size, on a page one unit wide.
    float top = 0.0f;
    // The display scale is the starting pose, so the points visited are already in page units.
    ForEachPart(*robot, glm::scale(glm::mat4(1.0f), glm::vec3(0.028f)),
                [&](const ModelNode& part, const glm::mat4& pose) {
                    // Looks at vertices, not at bounds, because a turned part's box can reach
                    // higher than the part does. Height is measured up from zero, where `top`
                    // starts.
                    for (const glm::vec3& p : part.mesh->positions)
                        top = std::max(top, glm::vec3(pose * glm::vec4(p, 1.0f)).y);
                });
    // Undoing the 0.028 scale, the highest point lies between about 10.7 and 28.6 model units.
    EXPECT_GT(top, 0.3f);
    EXPECT_LT(top, 0.8f);
}

}  // namespace
}  // namespace content3d

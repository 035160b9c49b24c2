/*
 * Opens a bundle from a file or from bytes and turns it into a checked tree of named nodes with
 * meshes. The bytes are split into chunks, the JSON is parsed once under limits and stripped of
 * its images, and the container is joined again for tinygltf, which gets no file access.
 * BundleBuilder then copies the parsed model into index-based records and checks the node graph.
 * Later lookups rely on those checks: they follow indices and recurse into children without
 * testing them again. Each stage hands its failure text up to the caller.
 */
#include "formats/gltf_bundle.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <system_error>

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <nlohmann/json.hpp>

#include "formats/glb_container.h"
#include "formats/gltf_mesh_reader.h"
#include "formats/tinygltf_config.h"

namespace content3d {
namespace {

constexpr int kMaxJsonDepth = 64;
constexpr std::size_t kMaxNodes = 1u << 16;
// Walk and Bundle::Copy recurse once per level, so this also bounds their use of the stack.
constexpr std::size_t kMaxHierarchyDepth = 64;
// Vertices plus indices, read from the file and instanced by its nodes.
constexpr std::size_t kMaxElements = 4u << 20;
// Separate from the limit on reading because many nodes may share one mesh: a mesh of 1u << 20
// elements is read once, but 17 nodes using it exceed this limit.
constexpr std::size_t kMaxInstancedElements = 16u << 20;

// Parses the JSON chunk on its own terms first (nesting bounded, no exceptions) and drops the
// images, which the app does not decode: what tinygltf then sees is plain, bounded JSON.
ReadResult<std::string> CleanJson(std::span<const std::uint8_t> chunk) {
    using Result = ReadResult<std::string>;
    std::size_t end = chunk.size();
    // Both padding bytes are trimmed. A chunk of nothing but padding leaves an empty range, which
    // then fails as invalid JSON.
    while (end > 0 && (chunk[end - 1] == ' ' || chunk[end - 1] == 0)) {
        --end;  // padding
    }
    bool too_deep = false;
    // Once set, too_deep stays set, so every later parse event is refused as well and no more
    // values are kept.
    auto depth_check = [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        too_deep = too_deep || depth > kMaxJsonDepth;
        return !too_deep;
    };
    nlohmann::json doc =
        nlohmann::json::parse(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(end),
                              depth_check, /*allow_exceptions=*/false);
    // Tested before is_discarded(), since refusing values can also leave the document discarded
    // and the reader would then be told the JSON is invalid.
    if (too_deep) {
        return Result::Failure("bundle JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                               " levels");
    }
    if (doc.is_discarded()) {
        return Result::Failure("bundle JSON chunk is not valid JSON");
    }
    if (!doc.is_object()) {
        return Result::Failure("bundle JSON is not an object");
    }
    // Erasing by key does nothing when the bundle has no images.
    doc.erase("images");
    return Result::Success(doc.dump());
}

// tinygltf may not open anything but the bytes it is given.
tinygltf::FsCallbacks NoFileSystem() {
    tinygltf::FsCallbacks fs{};
    fs.FileExists = [](const std::string&, void*) { return false; };
    fs.ExpandFilePath = [](const std::string& path, void*) { return path; };
    fs.ReadWholeFile = [](std::vector<unsigned char>*, std::string* err, const std::string& path,
                          void*) {
        if (err) {
            *err += "bundle refers to the outside file \"" + path + "\"\n";
        }
        return false;
    };
    fs.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&,
                           void*) { return false; };
    return fs;
}

ReadResult<tinygltf::Model> ParseGltf(std::span<const std::uint8_t> glb) {
    using Result = ReadResult<tinygltf::Model>;
    tinygltf::TinyGLTF parser;
    parser.SetFsCallbacks(NoFileSystem());
    // Reports success without decoding, so an image cannot make the load fail here.
    parser.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                             const unsigned char*, int, void*) { return true; },
                          nullptr);
    tinygltf::Model model;
    std::string error;
    std::string warning;
    bool ok = false;
    // An exception leaves ok false, so it ends in the same failure result as an error tinygltf
    // reports itself.
    try {
        ok = parser.LoadBinaryFromMemory(&model, &error, &warning, glb.data(),
                                         static_cast<unsigned int>(glb.size()), "");
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!ok) {
        // Trailing line breaks are removed so the text can be embedded in a one-line message.
        while (!error.empty() && error.back() == '\n') {
            error.pop_back();
        }
        return Result::Failure("bundle could not be read: " + error);
    }
    return Result::Success(std::move(model));
}

// An empty list counts as finite, so a node that leaves out part of its transform passes.
bool AllFinite(const std::vector<double>& values) {
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Turns a parsed glTF description into a Bundle, checking the node graph: indices in range,
// every node under at most one parent, no cycles, bounded depth.
class BundleBuilder {
  public:
    // Keeps only a reference, so the model must outlive the builder.
    explicit BundleBuilder(const tinygltf::Model& model) : model_(model) {}

    // The order of steps matters: AddNode checks mesh indices against the meshes already read,
    // CheckHierarchy needs every node record and fills parent_, and FindSceneRoots reads parent_.
    // The result is moved out of bundle_ at the end, so a builder serves for one call.
    ReadResult<Bundle> Build() {
        if (model_.nodes.size() > kMaxNodes) {
            return Fail("bundle has " + std::to_string(model_.nodes.size()) + " nodes, too many");
        }
        // One budget object goes through all the ReadMesh calls, instead of a fresh one for each
        // mesh.
        ElementBudget budget{kMaxElements};
        for (std::size_t m = 0; m < model_.meshes.size(); ++m) {
            auto mesh = ReadMesh(model_, m, budget, bundle_.notes_);
            if (!mesh) {
                return Fail(mesh.Error());
            }
            bundle_.meshes_.push_back(std::move(*mesh));
        }
        for (std::size_t n = 0; n < model_.nodes.size(); ++n) {
            if (auto error = AddNode(n); !error.empty()) {
                return Fail("node " + std::to_string(n) + ": " + error);
            }
        }
        if (auto error = CheckHierarchy(); !error.empty()) {
            return Fail(error);
        }
        if (auto error = FindSceneRoots(); !error.empty()) {
            return Fail(error);
        }
        // Names are added in root order, so entry i of asset_names_ belongs to entry i of
        // scene_roots_.
        for (std::size_t root : bundle_.scene_roots_) {
            bundle_.asset_names_.push_back(bundle_.nodes_[root].name);
        }
        return ReadResult<Bundle>::Success(std::move(bundle_));
    }

  private:
    static ReadResult<Bundle> Fail(std::string why) {
        return ReadResult<Bundle>::Failure(std::move(why));
    }

    // Returns an empty string on success, as the other checking steps of this class do; Build adds
    // the node number to an error.
    std::string AddNode(std::size_t index) {
        const tinygltf::Node& node = model_.nodes[index];
        Bundle::NodeRecord record;
        record.name = node.name;
        // A negative index means the node has no mesh, and record.mesh then stays unset.
        if (node.mesh >= 0) {
            if (static_cast<std::size_t>(node.mesh) >= bundle_.meshes_.size()) {
                return "mesh index " + std::to_string(node.mesh) + " out of range";
            }
            record.mesh = static_cast<std::size_t>(node.mesh);
        }
        for (int child : node.children) {
            // Compared with the model's node count, not with the records made so far, because a
            // child may come later in the list than its parent.
            if (child < 0 || static_cast<std::size_t>(child) >= model_.nodes.size()) {
                return "child index " + std::to_string(child) + " out of range";
            }
            record.children.push_back(static_cast<std::size_t>(child));
        }
        if (auto error = ReadPose(node, record); !error.empty()) {
            return error;
        }
        // One record is added per node, in order, so an index from the file is also the index into
        // nodes_.
        bundle_.nodes_.push_back(std::move(record));
        return {};
    }

    // Fills the pose from the matrix when there is one and ignores the separate parts; otherwise a
    // part that is left out keeps the record's default.
    static std::string ReadPose(const tinygltf::Node& node, Bundle::NodeRecord& record) {
        if (!AllFinite(node.matrix) || !AllFinite(node.translation) || !AllFinite(node.rotation) ||
            !AllFinite(node.scale)) {
            return "transform holds a value that is not a finite number";
        }
        if (!node.matrix.empty()) {
            if (node.matrix.size() != 16) {
                return "matrix does not have 16 numbers";
            }
            DecomposeMatrix(glm::make_mat4(node.matrix.data()), record);
            return {};
        }
        // Sizes are checked before make_vec3 and the indexing below, which read a fixed number of
        // values from the vectors. Empty means the part was not given.
        if ((!node.translation.empty() && node.translation.size() != 3) ||
            (!node.rotation.empty() && node.rotation.size() != 4) ||
            (!node.scale.empty() && node.scale.size() != 3)) {
            return "translation, rotation or scale has the wrong number of values";
        }
        if (!node.translation.empty()) {
            record.translation = glm::vec3(glm::make_vec3(node.translation.data()));
        }
        if (!node.scale.empty()) {
            record.scale = glm::vec3(glm::make_vec3(node.scale.data()));
        }
        // The constructor is given w first, so element 3 leads: the stored values 0, 0, 0.707,
        // 0.707 become w = 0.707 and z = 0.707, a quarter turn about z.
        if (!node.rotation.empty()) {
            // glTF stores x, y, z, w.
            glm::dquat q(node.rotation[3], node.rotation[0], node.rotation[1], node.rotation[2]);
            record.rotation = glm::length(q) > 0.0 ? glm::quat(glm::normalize(q)) : glm::quat{};
        }
        return {};
    }

    // Splits a matrix into translation, rotation and scale. Skew and perspective are computed
    // because glm::decompose returns them, but they are not stored, so a sheared matrix is only
    // approximated.
    static void DecomposeMatrix(const glm::dmat4& matrix, Bundle::NodeRecord& record) {
        glm::dvec3 scale, translation, skew;
        glm::dvec4 perspective;
        glm::dquat rotation;
        if (glm::decompose(matrix, scale, rotation, translation, skew, perspective)) {
            record.translation = glm::vec3(translation);
            record.rotation = glm::quat(glm::normalize(rotation));
            record.scale = glm::vec3(scale);
            return;
        }
        // A matrix that flattens an axis has no rotation to recover; keep where and how big.
        record.translation = glm::vec3(matrix[3]);
        // The length of each of the first three columns is the scale along that axis: columns
        // (2,0,0), (0,3,0) and (0,0,0) give 2, 3, 0. Lengths carry no sign, so mirroring is lost,
        // and the rotation keeps its default.
        record.scale =
            glm::vec3(glm::length(glm::dvec3(matrix[0])), glm::length(glm::dvec3(matrix[1])),
                      glm::length(glm::dvec3(matrix[2])));
    }

    // Works in two passes: the first gives each child its single parent, the second walks down
    // from the parentless nodes and counts what it reaches. Child indices were range-checked in
    // AddNode, so they can index parent_ directly.
    std::string CheckHierarchy() {
        parent_.assign(bundle_.nodes_.size(), kNone);
        for (std::size_t n = 0; n < bundle_.nodes_.size(); ++n) {
            for (std::size_t child : bundle_.nodes_[n].children) {
                // This also catches a child listed twice by the same node, and a node that lists
                // itself.
                if (parent_[child] != kNone || child == n) {
                    return "node " + std::to_string(child) + " has more than one parent";
                }
                parent_[child] = n;
            }
        }
        std::size_t reached = 0;
        std::size_t instanced = 0;
        for (std::size_t n = 0; n < bundle_.nodes_.size(); ++n) {
            if (parent_[n] == kNone) {
                if (auto error = Walk(n, 1, reached, instanced); !error.empty()) {
                    return error;
                }
            }
        }
        // With at most one parent each, nodes on a cycle all have a parent and no walk enters
        // them. If node 0 stands alone while 1 and 2 are each other's child, only 1 of 3 is
        // reached.
        if (reached != bundle_.nodes_.size()) {
            return "bundle node hierarchy has a cycle";
        }
        return {};
    }

    // Counts the nodes under `node` and the mesh elements they instance.
    std::string Walk(std::size_t node, std::size_t depth, std::size_t& reached,
                     std::size_t& instanced) {
        // The roots start at depth 1, so a chain of 64 nodes passes and the 65th fails.
        if (depth > kMaxHierarchyDepth) {
            return "bundle node hierarchy is deeper than " + std::to_string(kMaxHierarchyDepth);
        }
        ++reached;
        const Bundle::NodeRecord& record = bundle_.nodes_[node];
        if (record.mesh) {
            const MeshData& mesh = bundle_.meshes_[*record.mesh];
            // Added for every node that uses the mesh, so one shared by three nodes counts three
            // times, as Copy would hand it out three times.
            instanced += mesh.positions.size() + mesh.indices.size();
            if (instanced > kMaxInstancedElements) {
                return "bundle instances too many vertices";
            }
        }
        for (std::size_t child : record.children) {
            if (auto error = Walk(child, depth + 1, reached, instanced); !error.empty()) {
                return error;
            }
        }
        return {};
    }

    // The default scene's nodes (else the first scene's); without scenes, every parentless node.
    std::string FindSceneRoots() {
        if (model_.scenes.empty()) {
            for (std::size_t n = 0; n < bundle_.nodes_.size(); ++n) {
                if (parent_[n] == kNone) {
                    bundle_.scene_roots_.push_back(n);
                }
            }
            return {};
        }
        // A negative value means the file names no default scene, and the first scene is taken
        // below.
        const int chosen = model_.defaultScene;
        if (chosen >= 0 && static_cast<std::size_t>(chosen) >= model_.scenes.size()) {
            return "default scene " + std::to_string(chosen) + " out of range";
        }
        const tinygltf::Scene& scene =
            model_.scenes[chosen < 0 ? 0 : static_cast<std::size_t>(chosen)];
        for (int node : scene.nodes) {
            if (node < 0 || static_cast<std::size_t>(node) >= bundle_.nodes_.size()) {
                return "scene node index " + std::to_string(node) + " out of range";
            }
            bundle_.scene_roots_.push_back(static_cast<std::size_t>(node));
        }
        return {};
    }

    // The largest size_t cannot be a real index, because Build refuses more than kMaxNodes nodes.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const tinygltf::Model& model_;
    Bundle bundle_;
    std::vector<std::size_t> parent_;
};

// Names come in node index order; duplicates and empty names are kept.
std::vector<std::string> Bundle::NodeNames() const {
    std::vector<std::string> names;
    names.reserve(nodes_.size());
    for (const NodeRecord& node : nodes_) {
        names.push_back(node.name);
    }
    return names;
}

// Scene roots win over other nodes of the same name, then the lowest index wins: with "Lamp" as
// child node 0 and as root node 5, the result is 5. An empty name finds nothing, so unnamed nodes
// cannot be picked by accident.
std::optional<std::size_t> Bundle::FindNode(std::string_view name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    for (std::size_t root : scene_roots_) {
        if (nodes_[root].name == name) {
            return root;
        }
    }
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
        if (nodes_[n].name == name) {
            return n;
        }
    }
    return std::nullopt;
}

std::optional<ModelNode> Bundle::LoadNode(std::string_view name) const {
    if (auto node = FindNode(name)) {
        return Copy(*node);
    }
    return std::nullopt;
}

// Copies a node and everything below it, leaving the bundle unchanged. Each pose stays relative to
// its parent. The recursion ends because CheckHierarchy has ruled out cycles and limited the
// depth.
ModelNode Bundle::Copy(std::size_t index) const {
    const NodeRecord& record = nodes_[index];
    ModelNode node{record.name, record.translation, record.rotation, record.scale, {}, {}};
    if (record.mesh) {
        node.mesh = meshes_[*record.mesh];
    }
    node.children.reserve(record.children.size());
    for (std::size_t child : record.children) {
        node.children.push_back(Copy(child));
    }
    return node;
}

// The given bytes must stay alive until JoinGlb has copied the payload, since the chunks are only
// views into them.
ReadResult<Bundle> OpenBundleBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxBundleBytes) {
        return ReadResult<Bundle>::Failure("bundle of " + std::to_string(bytes.size()) +
                                           " bytes is larger than allowed");
    }
    auto chunks = SplitGlb(bytes);
    if (!chunks) {
        return ReadResult<Bundle>::Failure(chunks.Error());
    }
    auto json = CleanJson(chunks->json);
    if (!json) {
        return ReadResult<Bundle>::Failure(json.Error());
    }
    // The cleaned JSON differs in length from the original, so the container is rebuilt with new
    // sizes rather than patched in place.
    const std::vector<std::uint8_t> clean = JoinGlb(*json, chunks->bin);
    auto model = ParseGltf(clean);
    if (!model) {
        return ReadResult<Bundle>::Failure(model.Error());
    }
    return BundleBuilder(*model).Build();
}

ReadResult<Bundle> OpenBundle(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code form reports a missing file through ec instead of throwing.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        return ReadResult<Bundle>::Failure("bundle file " + path.string() +
                                           " cannot be read: " + ec.message());
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxBundleBytes) {
        return ReadResult<Bundle>::Failure("bundle file " + path.string() + " of " +
                                           std::to_string(size) + " bytes is larger than allowed");
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Fails both when the file could not be opened and when it holds fewer bytes than the size
    // taken above. An empty file gets past this and is refused by SplitGlb.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return ReadResult<Bundle>::Failure("bundle file " + path.string() + " cannot be read");
    }
    return OpenBundleBytes(bytes);
}

}  // namespace content3d

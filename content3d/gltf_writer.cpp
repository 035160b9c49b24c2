/*
 * Turns trees of ModelNode into one binary glTF file, in memory or on disk. EncodeGlb runs a fresh
 * GlbEncoder over the roots: AddNode walks each tree and numbers its nodes, AddMesh and
 * AddMaterial store each distinct mesh and colour once, and the geometry goes into a single byte
 * buffer that accessors reach through buffer views. Encode then moves the collected lists into the
 * JSON document and joins it with the bytes. WriteGlb puts the result on disk through a temporary
 * file and a rename.
 */
#include "content3d/gltf_writer.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "formats/glb_container.h"

namespace content3d {
namespace {

using nlohmann::json;

// Numeric codes fixed by the glTF format, with the same values as in OpenGL.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kTriangles = 4;

// Good for one Encode call: its lists are moved out at the end, and meshes_ points into the
// caller's roots, which must stay alive and unchanged until Encode returns.
class GlbEncoder {
  public:
    std::vector<std::uint8_t> Encode(std::span<const ModelNode> roots) {
        doc_["asset"] = {{"version", "2.0"}, {"generator", "lumora-make-bundle"}};
        doc_["nodes"] = json::array();
        json scene_nodes = json::array();
        for (const ModelNode& root : roots) {
            scene_nodes.push_back(AddNode(root));
        }
        doc_["scene"] = 0;
        doc_["scenes"] = json::array({{{"nodes", scene_nodes}}});
        // glTF does not allow these arrays to be empty, so trees without meshes write none of the
        // four keys; materials are treated the same way below.
        if (!meshes_.empty()) {
            doc_["meshes"] = std::move(mesh_json_);
            doc_["accessors"] = std::move(accessors_);
            doc_["bufferViews"] = std::move(views_);
            doc_["buffers"] = json::array({{{"byteLength", bin_.size()}}});
        }
        if (!materials_.empty()) {
            doc_["materials"] = std::move(material_json_);
        }
        return JoinGlb(doc_.dump(), bin_);
    }

  private:
    // Returns the node's index in the flat nodes list. The slot is taken before the children are
    // added, so a root with two leaf children gets 0 and they get 1 and 2. The entry is built
    // apart and stored by index at the end, because the recursion grows the array and a reference
    // into it could dangle.
    std::size_t AddNode(const ModelNode& node) {
        const std::size_t index = doc_["nodes"].size();
        doc_["nodes"].push_back(json::object());
        json entry = json::object();
        if (!node.name.empty()) {
            entry["name"] = node.name;
        }
        // Values equal to the format's defaults are left out; readers then assume them.
        if (node.translation != glm::vec3(0.0f)) {
            entry["translation"] = {node.translation.x, node.translation.y, node.translation.z};
        }
        if (node.rotation != glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
            // glTF orders a quaternion x, y, z, w, whereas the glm constructor above takes w
            // first.
            entry["rotation"] = {node.rotation.x, node.rotation.y, node.rotation.z,
                                 node.rotation.w};
        }
        if (node.scale != glm::vec3(1.0f)) {
            entry["scale"] = {node.scale.x, node.scale.y, node.scale.z};
        }
        if (node.mesh) {
            entry["mesh"] = AddMesh(*node.mesh);
        }
        if (!node.children.empty()) {
            json children = json::array();
            for (const ModelNode& child : node.children) {
                children.push_back(AddNode(child));
            }
            entry["children"] = std::move(children);
        }
        doc_["nodes"][index] = std::move(entry);
        return index;
    }

    // An index means the same mesh in meshes_ and mesh_json_, so both must grow together. The
    // search compares whole contents, colour included.
    std::size_t AddMesh(const MeshData& mesh) {
        for (std::size_t m = 0; m < meshes_.size(); ++m) {
            if (*meshes_[m] == mesh) {
                return m;
            }
        }
        json primitive = GeometryOf(mesh);
        if (mesh.base_color != glm::vec4(1.0f)) {
            primitive["material"] = AddMaterial(mesh.base_color);
        }
        mesh_json_.push_back({{"primitives", json::array({primitive})}});
        meshes_.push_back(&mesh);
        return meshes_.size() - 1;
    }

    // The primitive's attributes and indices; the same shape in another colour shares them.
    json GeometryOf(const MeshData& mesh) {
        // Colour is left out of the comparison, so a red and a blue cube of one shape become two
        // meshes that use the same accessors.
        const auto same_shape = [&mesh](const MeshData* other) {
            return other->positions == mesh.positions && other->normals == mesh.normals &&
                   other->texcoords == mesh.texcoords && other->indices == mesh.indices;
        };
        for (std::size_t m = 0; m < meshes_.size(); ++m) {
            if (same_shape(meshes_[m])) {
                json shared = mesh_json_[m]["primitives"][0];
                // The copy may carry the other mesh's colour; AddMesh then sets this mesh's own,
                // or none when it is white.
                shared.erase("material");
                return shared;
            }
        }
        json attributes = {{"POSITION", AddFloats(mesh.positions, "VEC3", true)}};
        if (!mesh.normals.empty()) {
            attributes["NORMAL"] = AddFloats(mesh.normals, "VEC3", false);
        }
        if (!mesh.texcoords.empty()) {
            attributes["TEXCOORD_0"] = AddFloats(mesh.texcoords, "VEC2", false);
        }
        json primitive = {{"attributes", attributes}, {"mode", kTriangles}};
        if (!mesh.indices.empty()) {
            primitive["indices"] = AddIndices(mesh.indices, mesh.positions.size());
        }
        return primitive;
    }

    // A plain material of one base colour, stored once per colour (white needs none: it is what
    // readers assume without a material).
    std::size_t AddMaterial(glm::vec4 colour) {
        for (std::size_t m = 0; m < materials_.size(); ++m) {
            if (materials_[m] == colour) {
                return m;
            }
        }
        material_json_.push_back({{"pbrMetallicRoughness",
                                   {{"baseColorFactor", {colour.r, colour.g, colour.b, colour.a}},
                                    {"metallicFactor", 0.0},
                                    {"roughnessFactor", 0.8}}}});
        materials_.push_back(colour);
        return materials_.size() - 1;
    }

    // Packs the vectors tightly and returns the new accessor's index. Two vec3 give 6 floats, a
    // 24-byte view and a count of 2, since count is in vectors.
    template <class Vec>
    std::size_t AddFloats(const std::vector<Vec>& values, const char* type, bool with_bounds) {
        std::vector<float> flat;
        for (const Vec& v : values) {
            for (int c = 0; c < Vec::length(); ++c) {
                flat.push_back(v[c]);
            }
        }
        json accessor = {
            {"bufferView", AddView(flat.data(), flat.size() * sizeof(float), kArrayBuffer)},
            {"componentType", kFloat},
            {"count", values.size()},
            {"type", type}};
        if constexpr (std::is_same_v<Vec, glm::vec3>) {
            // The format requires min and max on POSITION, so only that call asks for them.
            if (with_bounds) {
                const MeshBounds bounds = BoundsOf(values);
                accessor["min"] = {bounds.min.x, bounds.min.y, bounds.min.z};
                accessor["max"] = {bounds.max.x, bounds.max.y, bounds.max.z};
            }
        }
        accessors_.push_back(std::move(accessor));
        return accessors_.size() - 1;
    }

    std::size_t AddIndices(const std::vector<std::uint32_t>& indices, std::size_t vertices) {
        std::size_t view = 0;
        int component = kUnsignedInt;
        // With 65535 vertices the highest valid index is 65534, so 16 bits suffice and 65535,
        // which glTF reserves, does not occur. This relies on indices being below vertices.
        if (vertices <= std::numeric_limits<std::uint16_t>::max()) {
            std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
            view =
                AddView(narrow.data(), narrow.size() * sizeof(std::uint16_t), kElementArrayBuffer);
            component = kUnsignedShort;
        } else {
            view = AddView(indices.data(), indices.size() * sizeof(std::uint32_t),
                           kElementArrayBuffer);
        }
        accessors_.push_back({{"bufferView", view},
                              {"componentType", component},
                              {"count", indices.size()},
                              {"type", "SCALAR"}});
        return accessors_.size() - 1;
    }

    // Appends bytes to the payload (little-endian host assumed) at a four-byte boundary.
    std::size_t AddView(const void* data, std::size_t size, int target) {
        // Pads with zeros to a multiple of four: 6 bytes become (6 + 3) / 4 * 4 = 8, and 8 stays
        // 8. Without it, floats placed after three 16-bit indices would start misaligned.
        bin_.resize((bin_.size() + 3) / 4 * 4, 0);
        const std::size_t offset = bin_.size();
        bin_.resize(offset + size);
        std::memcpy(bin_.data() + offset, data, size);
        views_.push_back(
            {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}, {"target", target}});
        return views_.size() - 1;
    }

    json doc_ = json::object();
    json mesh_json_ = json::array();
    json accessors_ = json::array();
    json views_ = json::array();
    json material_json_ = json::array();
    std::vector<const MeshData*> meshes_;
    std::vector<glm::vec4> materials_;
    std::vector<std::uint8_t> bin_;
};

}  // namespace

std::vector<std::uint8_t> EncodeGlb(std::span<const ModelNode> roots) {
    return GlbEncoder().Encode(roots);
}

WriteOutcome WriteGlb(const std::filesystem::path& path, std::span<const ModelNode> roots) {
    const std::vector<std::uint8_t> bytes = EncodeGlb(roots);
    // The bytes go to a sibling file first, so a failed write leaves a bundle already at path
    // untouched.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        // The inner block closes the stream before the rename, which some systems refuse for an
        // open file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            return WriteOutcome::Failure("cannot write " + temporary.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return WriteOutcome::Failure("cannot move the bundle into place at " + path.string());
    }
    return WriteOutcome::Success();
}

WriteOutcome WriteGlb(const std::filesystem::path& path, const ModelNode& root) {
    return WriteGlb(path, std::span<const ModelNode>(&root, 1));
}

}  // namespace content3d

#pragma once
// ModelNode and MeshData: a 3D model as plain data, the way a bundle hands it over and the
// bundle generator takes it in. A ModelNode tree owns all its data (no references into the file
// it came from), so it outlives the bundle it was loaded from; the 3D view turns it into scene
// objects (node names become object names, meshes become mesh components with a collider).
//
// Not for: rendering state or textures (bundles carry geometry, hierarchy and one base colour
// per mesh).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace content3d {

// Axis-aligned box around a mesh's positions, in the mesh's own space.
struct MeshBounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool operator==(const MeshBounds&) const = default;
};

// Triangle geometry: every three entries of `indices` are one triangle of `positions`.
// `normals` and `texcoords` are either empty or hold one entry per position.
struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> texcoords;
    std::vector<std::uint32_t> indices;
    MeshBounds bounds;  // of `positions`; all zero for an empty mesh
    // The base colour of the first triangle part's material (linear RGBA; white without one).
    glm::vec4 base_color{1.0f};

    bool operator==(const MeshData&) const = default;
};

// Box around `positions`; all zero when there are none.
MeshBounds BoundsOf(const std::vector<glm::vec3>& positions);

// One object of a model: its local pose relative to its parent, its mesh if it has one, and
// its parts. Rotation is a unit quaternion (w, x, y, z in glm's order).
struct ModelNode {
    std::string name;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    std::optional<MeshData> mesh;
    std::vector<ModelNode> children;
};

// The first node named exactly `name` in `root`'s tree (depth first, `root` itself first), or
// nullptr.
const ModelNode* FindInTree(const ModelNode& root, const std::string& name);

}  // namespace content3d

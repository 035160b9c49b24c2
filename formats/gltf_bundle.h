#pragma once
// Bundle: an opened bundle file, the form in which the server ships 3D models. A bundle is a
// glTF 2.0 binary file (.glb); the models it offers are the nodes of its scene, each with its
// whole subtree of parts. Opening reads and checks the whole file once (container, JSON, every
// index, offset and count) and converts its meshes, so a file that opens can always be loaded
// from; a file that is not a valid bundle fails to open with one line saying why, and hostile
// files never read outside what they hold, never touch other files and stay within fixed size
// limits.
//
//   auto bundle = content3d::OpenBundle(path);
//   if (!bundle) { engine::LogError(bundle.Error()); ... }
//   std::optional<content3d::ModelNode> robot = bundle->LoadNode("robot_3d");
//
// A Bundle holds the converted file; destroying it frees that, while ModelNode trees loaded from
// it are independent copies that live on. Names are matched exactly, letter case included: the
// cache file of a bundle is named in lower case, the objects inside keep the case the server
// gave them.
//
// Not for: textures and materials (images are dropped unread), animations, skins.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/model_node.h"
#include "formats/read_result.h"

namespace content3d {

// Largest bundle file that is opened at all.
inline constexpr std::size_t kMaxBundleBytes = 64u << 20;

class Bundle {
  public:
    // Names of the scene's top-level nodes, in scene order: the models the bundle offers.
    const std::vector<std::string>& AssetNames() const { return asset_names_; }

    // Every node's name in file order, unnamed nodes as "".
    std::vector<std::string> NodeNames() const;

    // The node named exactly `name`: a top-level node of the scene first, else the first such
    // node in file order. Never matches an empty name.
    std::optional<std::size_t> FindNode(std::string_view name) const;

    // A copy of the node named `name` (as FindNode) with its whole subtree; nullopt if there is
    // none.
    std::optional<ModelNode> LoadNode(std::string_view name) const;

    // What was skipped while opening (for example a mesh part that is not a triangle list).
    const std::vector<std::string>& Notes() const { return notes_; }

  private:
    friend class BundleBuilder;

    struct NodeRecord {
        std::string name;
        glm::vec3 translation{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
        std::optional<std::size_t> mesh;
        std::vector<std::size_t> children;
    };

    ModelNode Copy(std::size_t node) const;

    std::vector<NodeRecord> nodes_;
    std::vector<MeshData> meshes_;
    std::vector<std::size_t> scene_roots_;
    std::vector<std::string> asset_names_;
    std::vector<std::string> notes_;
};

// Opens the bundle file at `path` (read whole, at most kMaxBundleBytes).
ReadResult<Bundle> OpenBundle(const std::filesystem::path& path);

// Opens a bundle from the bytes of a bundle file.
ReadResult<Bundle> OpenBundleBytes(std::span<const std::uint8_t> bytes);

}  // namespace content3d

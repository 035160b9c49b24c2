#pragma once
// Writes ModelNode trees as a bundle file (glTF 2.0 binary, .glb): one scene whose top-level
// nodes are the given roots, with their parts below them. Used by the bundle generator
// (lumora-make-bundle) and by tests that need a bundle of a known shape.
//
// Meshes that are equal are stored once and shared by their nodes; equal shapes in different
// colours share their geometry. Indices are written as
// 16-bit values when the mesh is small enough, else 32-bit. Positions carry their min/max, as
// readers of the format expect. Poses are written as translation, rotation and scale, each left
// out when it has its default value. A mesh whose base colour is not white gets a material of that
// colour (one per colour).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "formats/model_node.h"

namespace content3d {

struct WriteOutcome {
    static WriteOutcome Success() { return {}; }
    static WriteOutcome Failure(std::string why) { return WriteOutcome{std::move(why), false}; }

    std::string error;  // empty on success
    bool ok = true;
    explicit operator bool() const { return ok; }
};

// The bytes of a bundle file holding `roots`.
std::vector<std::uint8_t> EncodeGlb(std::span<const ModelNode> roots);

// Writes the bundle file at `path`: to a temporary file next to it first, then renamed into
// place, so a reader never finds half a bundle.
WriteOutcome WriteGlb(const std::filesystem::path& path, std::span<const ModelNode> roots);
WriteOutcome WriteGlb(const std::filesystem::path& path, const ModelNode& root);

}  // namespace content3d

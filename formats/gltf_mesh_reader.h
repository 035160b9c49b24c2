#pragma once
// Reads the triangle meshes of a parsed glTF description into MeshData, checking every accessor,
// buffer view and buffer index and every offset, stride and count against the bytes that are
// really there before touching them. Used by the bundle reader only.
//
// All triangle primitives of a mesh become one MeshData; primitives of other kinds (points,
// lines, strips, fans) are skipped and named in `notes`. An attribute (normals, texture
// coordinates) is kept only when every kept primitive has it.

#include <cstddef>
#include <string>
#include <vector>

#include "formats/model_node.h"
#include "formats/read_result.h"
#include "formats/tinygltf_config.h"

namespace content3d {

// Vertices and indices left to read before a bundle counts as absurdly large; shared by all the
// meshes of one bundle so that many small references to one big accessor cannot add up.
struct ElementBudget {
    std::size_t remaining;
    bool Take(std::size_t count);
};

ReadResult<MeshData> ReadMesh(const tinygltf::Model& model, std::size_t mesh_index,
                              ElementBudget& budget, std::vector<std::string>& notes);

}  // namespace content3d

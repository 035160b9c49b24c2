#pragma once
// Built-in shapes as MeshData, centred on the origin, with outward normals and texture
// coordinates: the parts the bundle generator builds its demo models from, and stand-ins for
// tests that need real geometry.

#include <glm/vec3.hpp>

#include "formats/model_node.h"

namespace content3d {

// A box of the given edge lengths; each face has its own four vertices.
MeshData MakeBox(glm::vec3 size);

// A sphere of `segments` slices around the Y axis and `rings` bands from pole to pole
// (at least 3 and 2).
MeshData MakeSphere(float radius, int segments, int rings);

// A capped cylinder along the Y axis with `segments` sides (at least 3).
MeshData MakeCylinder(float radius, float height, int segments);

}  // namespace content3d

#pragma once
// MeshFilter: the mesh an object shows. Data only.

#include "engine/component.h"
#include "engine/mesh.h"

namespace engine {

class MeshFilter : public Component {
  public:
    Mesh mesh;
};

}  // namespace engine

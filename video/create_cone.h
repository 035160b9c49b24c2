#pragma once
// CreateCone: builds the open cone or truncated cone the cylinder video is wrapped on, from a
// cylinder target's side length and its top and bottom diameters. Rings lie at z = 0 (top)
// and z = length (bottom) around the z axis, with no duplicated seam vertex; the texture
// runs once around. Faces seen from outside, from inside, or both (settings below).
//
// One per scanner scene, on "CreateCone"; the cylinder controller reaches it through
// Instance. Touches only the object it is given (its MeshFilter, added when missing, and
// its rotation).

#include "engine/component.h"
#include "engine/mesh.h"
#include "engine/ref.h"

class CreateCone : public engine::Component {
  public:
    static engine::Ref<CreateCone> Instance;

    // Rebuilds `obj`'s mesh; leaves `obj` turned by (90, 0, 0).
    void Create(engine::GameObject& obj, float height, float bottomDiameter, float topDiameter);
    // Rebuilds this component's own object from the stored length and radii.
    void CreateC();

    // The mesh data alone, from the current settings and the given radii and length.
    engine::Mesh BuildMesh() const;

    int numVertices = 10;    // segments around the axis
    float radiusTop = 0;     // ring at z = 0
    float radiusBottom = 1;  // ring at z = length
    float length = 1;
    bool outside = true;
    bool inside = false;
    float openingAngle = 0;    // not consulted by the builder
    bool addCollider = false;  // not consulted by the builder

  protected:
    void Awake() override;
};

#pragma once
// CreateMesh: builds a closed truncated cone (bottom cap, top cap, side) with 100 segments
// around the y axis, from a height and the bottom and top diameters: 404 vertices (the side
// repeats its first column at u = 1 so the texture closes) and 400 triangles. Available to
// scene wiring; nothing in the scanner calls it. Touches only the given object's MeshFilter
// (added when missing); the object's rotation stays.

#include "engine/component.h"
#include "engine/mesh.h"
#include "engine/ref.h"

class CreateMesh : public engine::Component {
  public:
    static engine::Ref<CreateMesh> Instance;
    static constexpr int kSegments = 100;

    void Create(engine::GameObject& obj, float height, float bottomDiameter, float topDiameter);
    static engine::Mesh BuildMesh(float height, float bottomDiameter, float topDiameter);

  protected:
    void Awake() override;
};

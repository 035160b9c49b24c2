#pragma once
// Turning a loaded model into scene objects, and copying such objects. A ModelNode tree (as a
// bundle hands it over) becomes one GameObject per node: the node's name is the object's name
// (so a part named "btn1" is found by name), its pose the local pose, and a node with a mesh
// gets an engine::MeshFilter, an engine::Renderer and an engine::MeshCollider (the mesh's bounds).
//
//   engine::GameObject& model = content3d::InstantiateModel(node, scene, &holder.transform());
//   engine::GameObject& copy = content3d::CopyModel(model, scene, &spawnPos.transform());
//
// CopyModel copies what a model is made of: names, active flags, local poses and the three
// components above with their values. Other components (controllers added to a copy later) are
// not copied.

#include "engine/game_object.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "formats/model_node.h"

namespace content3d {

// The mesh of a part as the engine holds it (bounds recomputed from the positions).
engine::Mesh ToEngineMesh(const MeshData& data);

// Creates `node` and its parts under `parent` (a root of `scene` when null).
engine::GameObject& InstantiateModel(const ModelNode& node, engine::Scene& scene,
                                     engine::Transform* parent);

// A fresh copy of `model` and its parts under `parent` (a root of `scene` when null).
engine::GameObject& CopyModel(const engine::GameObject& model, engine::Scene& scene,
                              engine::Transform* parent);

}  // namespace content3d

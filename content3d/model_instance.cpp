/*
 * Turns a ModelNode tree into scene objects and duplicates such objects. Both walks are recursive
 * and go parent first: an object is created, given its pose and components, and its transform then
 * serves as parent for its children. The caller gets the top object; the results for the parts are
 * dropped, as they hang below it.
 */
#include "content3d/model_instance.h"

#include <limits>
#include <stdexcept>

#include "engine/mesh_filter.h"
#include "engine/physics.h"
#include "engine/renderer.h"

namespace content3d {
namespace {

// The colour comes separately because ToEngineMesh carries over only the shape.
void AddMeshParts(engine::GameObject& object, engine::Mesh mesh, glm::vec4 base_color) {
    object.AddComponent<engine::MeshFilter>().mesh = std::move(mesh);
    engine::Material& material = object.AddComponent<engine::Renderer>().material;
    material.shader = "Standard";
    material.SetColor("_Color", base_color);
    object.AddComponent<engine::MeshCollider>();
}

// Each component is looked for on its own, so a part without a mesh gains none, and switched-off
// components stay switched off.
void CopyComponents(const engine::GameObject& from, engine::GameObject& to) {
    if (const auto* filter = from.GetComponent<engine::MeshFilter>()) {
        auto& copy = to.AddComponent<engine::MeshFilter>();
        copy.mesh = filter->mesh;
        copy.enabled = filter->enabled;
    }
    if (const auto* renderer = from.GetComponent<engine::Renderer>()) {
        auto& copy = to.AddComponent<engine::Renderer>();
        copy.material = renderer->material;
        copy.enabled = renderer->enabled;
    }
    if (const auto* collider = from.GetComponent<engine::MeshCollider>())
        to.AddComponent<engine::MeshCollider>().enabled = collider->enabled;
}

}  // namespace

engine::Mesh ToEngineMesh(const MeshData& data) {
    engine::Mesh mesh;
    mesh.vertices = data.positions;
    mesh.normals = data.normals;
    mesh.uv = data.texcoords;
    mesh.triangles.reserve(data.indices.size());
    for (std::uint32_t index : data.indices) {
        // The engine's triangle list holds signed ints; 4294967295 would turn into -1 in the cast
        // below.
        if (index > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
            throw std::length_error("mesh index out of range");
        mesh.triangles.push_back(static_cast<int>(index));
    }
    mesh.RecalculateBounds();
    return mesh;
}

engine::GameObject& InstantiateModel(const ModelNode& node, engine::Scene& scene,
                                     engine::Transform* parent) {
    engine::GameObject& object = scene.CreateGameObject(node.name, parent);
    engine::Transform& transform = object.transform();
    transform.SetLocalPosition(node.translation);
    transform.SetLocalRotation(node.rotation);
    transform.SetLocalScale(node.scale);
    if (node.mesh)
        AddMeshParts(object, ToEngineMesh(*node.mesh), node.mesh->base_color);
    for (const ModelNode& child : node.children)
        InstantiateModel(child, scene, &transform);
    return object;
}

// `parent` must lie outside `model`: the children are listed after the copy is attached, so a copy
// placed inside the model would be copied again without end.
engine::GameObject& CopyModel(const engine::GameObject& model, engine::Scene& scene,
                              engine::Transform* parent) {
    engine::GameObject& copy = scene.CreateGameObject(model.name(), parent);
    const engine::Transform& from = model.transform();
    copy.transform().SetLocalPosition(from.localPosition());
    copy.transform().SetLocalRotation(from.localRotation());
    copy.transform().SetLocalScale(from.localScale());
    CopyComponents(model, copy);
    for (const engine::Transform* child : from.children())
        CopyModel(child->gameObject(), scene, &copy.transform());
    // Each call sets the flag of its own object, so a part switched off inside an active model is
    // switched off in the copy too.
    copy.SetActive(model.activeSelf());
    return copy;
}

}  // namespace content3d

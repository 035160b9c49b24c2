/*
 * Rebuilds a model tree as new objects by recursive descent. CopyModelTree picks the scene and
 * creates the root, then CopyParts fills one object and calls itself for each child. The source
 * tree is only read.
 */
#include "markerless/model_copy.h"

#include "engine/collider.h"
#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "engine/scene.h"

namespace markerless {
namespace {

// Expects `to` to be freshly created, since components are added without looking for existing
// ones.
void CopyParts(const engine::GameObject& from, engine::GameObject& to) {
    to.SetActive(from.activeSelf());
    to.transform().SetLocalPosition(from.transform().localPosition());
    to.transform().SetLocalRotation(from.transform().localRotation());
    to.transform().SetLocalScale(from.transform().localScale());
    if (const auto* mesh = from.GetComponent<engine::MeshFilter>())
        to.AddComponent<engine::MeshFilter>().mesh = mesh->mesh;
    if (const auto* renderer = from.GetComponent<engine::Renderer>()) {
        auto& copy = to.AddComponent<engine::Renderer>();
        copy.material = renderer->material;
        copy.enabled = renderer->enabled;
    }
    if (const auto* box = from.GetComponent<engine::BoxCollider>()) {
        auto& copy = to.AddComponent<engine::BoxCollider>();
        copy.center = box->center;
        copy.size = box->size;
        copy.enabled = box->enabled;
    }
    for (const engine::Transform* child : from.transform().children()) {
        // The child is created under its new parent before its parts are copied, because the
        // copied pose is local to that parent.
        auto& made = to.scene().CreateGameObject(child->gameObject().name(), &to.transform());
        CopyParts(child->gameObject(), made);
    }
}

}  // namespace

// Without a parent the copy goes into the model's own scene. A parent has to lie outside the
// model's tree, or the walk would meet the copy it is building.
engine::GameObject& CopyModelTree(const engine::GameObject& model, engine::Transform* parent) {
    engine::Scene& scene = parent ? parent->gameObject().scene() : model.scene();
    auto& copy = scene.CreateGameObject(model.name(), parent);
    CopyParts(model, copy);
    return copy;
}

}  // namespace markerless

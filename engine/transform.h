#pragma once
// Transform: where an object sits, relative to its parent, and the object's place among its
// siblings. Every GameObject has exactly one (gameObject.transform()).
//
// Conventions readers of the app rely on:
// - Euler angles are in degrees, (x, y, z), applied z first, then x, then y:
//   rotation = Ry(y) * Rx(x) * Rz(z). localEulerAngles() reads back what was set; after a
//   rotation set as a quaternion (or a re-parent keeping the world pose) it reads back the
//   decomposed angles, each in [0, 360).
// - World matrix = parent world * T(localPosition) * R(localRotation) * S(localScale).
// - SetParent(p, KeepWorldPose::Yes) keeps the world pose (local values recomputed);
//   KeepWorldPose::No keeps the local values (the world pose follows the new parent).
//   Parenting under an object of another scene moves the subtree into that scene.
// Not for: physics, layout of UI (RectTransform holds the UI's 2D values).

#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;
class Scene;

enum class KeepWorldPose { No, Yes };

class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }

    glm::vec3 localPosition() const { return local_position_; }
    void SetLocalPosition(glm::vec3 position) { local_position_ = position; }
    glm::vec3 localEulerAngles() const { return local_euler_; }
    void SetLocalEulerAngles(glm::vec3 degrees);
    glm::quat localRotation() const { return local_rotation_; }
    void SetLocalRotation(glm::quat rotation);
    glm::vec3 localScale() const { return local_scale_; }
    void SetLocalScale(glm::vec3 scale) { local_scale_ = scale; }

    glm::mat4 localMatrix() const;
    glm::mat4 localToWorldMatrix() const;
    glm::vec3 position() const;
    void SetPosition(glm::vec3 world_position);
    glm::quat rotation() const;
    void SetRotation(glm::quat world_rotation);
    glm::vec3 eulerAngles() const;  // world rotation as Euler angles in [0, 360)
    glm::vec3 lossyScale() const;   // product of the scales up the chain

    Transform* parent() const { return parent_; }
    Transform& root();
    // Throws std::invalid_argument when `parent` is this transform or one of its descendants.
    void SetParent(Transform* parent, KeepWorldPose keep);
    bool IsChildOf(const Transform& ancestor) const;  // true for itself too

    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform& GetChild(int index) const;  // throws std::out_of_range
    // Position among the siblings (children of the parent, or roots of the scene).
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped to [0, count - 1]
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    // A descendant by path of child names, "a/b/c"; inactive ones included.
    Transform* Find(std::string_view path) const;

    // Ry(y) * Rx(x) * Rz(z) for degrees (x, y, z), and back (angles in [0, 360)).
    static glm::quat EulerToQuat(glm::vec3 degrees);
    static glm::vec3 QuatToEuler(glm::quat rotation);

  private:
    friend class GameObject;
    friend class SceneManager;
    friend class Runtime;
    std::vector<Transform*>& Siblings();
    void Unlink();  // leaves the parent's children or the scene's roots
    static void MoveSubtreeToScene(Transform& transform, Scene& scene);

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 local_position_{0.0f};
    glm::vec3 local_euler_{0.0f};
    glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 local_scale_{1.0f};
};

}  // namespace engine

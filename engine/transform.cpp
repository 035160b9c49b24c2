/*
 * Keeps the tree of transforms and converts between local and world pose. World values are not
 * cached: each read walks up through parent_, so a change to a parent shows in its descendants at
 * once. Local rotation is held both as a quaternion and as Euler angles, and the two local
 * rotation setters keep them in step. Siblings() picks the list a transform belongs to from
 * parent_ and the owner's scene, so list and pointers have to change together.
 */
#include "engine/transform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "engine/game_object.h"
#include "engine/scene.h"

namespace engine {
namespace {

// fmod keeps the sign of its input, so -90 needs the extra turn to become 270.
float NormalizeDegrees(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f)
        a += 360.0f;
    if (a > 360.0f - 1e-4f || a < 1e-4f)
        a = 0.0f;  // float noise around a full turn
    return a;
}

}  // namespace

// The rightmost factor acts first; QuatToEuler extracts in the same Y, X, Z order, and the two
// have to stay matched.
glm::quat Transform::EulerToQuat(glm::vec3 degrees) {
    const glm::vec3 r = glm::radians(degrees);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 Transform::QuatToEuler(glm::quat rotation) {
    float y = 0.0f, x = 0.0f, z = 0.0f;
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(rotation)), y, x, z);
    return {NormalizeDegrees(glm::degrees(x)), NormalizeDegrees(glm::degrees(y)),
            NormalizeDegrees(glm::degrees(z))};
}

// Changes only the scene pointers, not the root lists; SetParent has already taken the top
// transform out of its old list by then.
void Transform::MoveSubtreeToScene(Transform& transform, Scene& scene) {
    transform.owner_->scene_ = &scene;
    for (Transform* child : transform.children_)
        MoveSubtreeToScene(*child, scene);
}

void Transform::SetLocalEulerAngles(glm::vec3 degrees) {
    // Kept as given, not normalised: 450 reads back as 450, although the quaternion is a quarter
    // turn.
    local_euler_ = degrees;
    local_rotation_ = EulerToQuat(degrees);
}

void Transform::SetLocalRotation(glm::quat rotation) {
    local_rotation_ = glm::normalize(rotation);
    local_euler_ = QuatToEuler(local_rotation_);
}

glm::mat4 Transform::localMatrix() const {
    return glm::translate(glm::mat4(1.0f), local_position_) * glm::mat4_cast(local_rotation_) *
           glm::scale(glm::mat4(1.0f), local_scale_);
}

glm::mat4 Transform::localToWorldMatrix() const {
    return parent_ ? parent_->localToWorldMatrix() * localMatrix() : localMatrix();
}

// A transform's own rotation and scale do not move its origin, so only the parent's matrix is
// applied.
glm::vec3 Transform::position() const {
    return parent_ ? glm::vec3(parent_->localToWorldMatrix() * glm::vec4(local_position_, 1.0f))
                   : local_position_;
}

void Transform::SetPosition(glm::vec3 world_position) {
    local_position_ = parent_ ? glm::vec3(glm::inverse(parent_->localToWorldMatrix()) *
                                          glm::vec4(world_position, 1.0f))
                              : world_position;
}

glm::quat Transform::rotation() const {
    return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_;
}

void Transform::SetRotation(glm::quat world_rotation) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world_rotation : world_rotation);
}

glm::vec3 Transform::eulerAngles() const {
    return QuatToEuler(rotation());
}

glm::vec3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * local_scale_ : local_scale_;
}

Transform& Transform::root() {
    Transform* at = this;
    while (at->parent_)
        at = at->parent_;
    return *at;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* at = this; at; at = at->parent_) {
        if (at == &ancestor)
            return true;
    }
    return false;
}

std::vector<Transform*>& Transform::Siblings() {
    return parent_ ? parent_->children_ : owner_->scene().roots_;
}

void Transform::Unlink() {
    auto& siblings = Siblings();
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
}

void Transform::SetParent(Transform* parent, KeepWorldPose keep) {
    if (parent == parent_)
        return;
    // Checked before anything changes, so a throw leaves the hierarchy as it was.
    if (parent && parent->IsChildOf(*this)) {
        throw std::invalid_argument("cannot parent '" + owner_->name() + "' under '" +
                                    parent->gameObject().name() +
                                    "': it is the object itself or one of its descendants");
    }
    // Read while the old parent is still linked, since all three depend on it.
    const glm::vec3 world_position = position();
    const glm::quat world_rotation = rotation();
    const glm::vec3 world_scale = lossyScale();

    // Has to come before parent_ or the scene changes, because Siblings() uses them to find the
    // list to leave.
    Unlink();
    parent_ = parent;
    if (parent) {
        if (&parent->gameObject().scene() != &owner_->scene()) {
            MoveSubtreeToScene(*this, parent->gameObject().scene());
        }
        parent->children_.push_back(this);
    } else {
        owner_->scene().roots_.push_back(this);
    }

    if (keep == KeepWorldPose::Yes) {
        SetPosition(world_position);
        SetRotation(world_rotation);
        const glm::vec3 parent_scale = parent ? parent->lossyScale() : glm::vec3(1.0f);
        // Divided per axis: world scale 2 under a parent scale of 4 gives local scale 0.5.
        local_scale_ = world_scale / parent_scale;
    }
    owner_->RefreshActiveInHierarchy();
}

Transform& Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        throw std::out_of_range("'" + owner_->name() + "' has no child at index " +
                                std::to_string(index));
    }
    return *children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    const auto& siblings = const_cast<Transform*>(this)->Siblings();
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto& siblings = Siblings();
    Unlink();
    // Unlink has already shortened the list, so its size is the last place: with four siblings,
    // index 9 becomes 3 and -1 becomes 0.
    const auto at =
        std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(siblings.size()));
    siblings.insert(siblings.begin() + at, this);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(static_cast<int>(Siblings().size()));
}

// Goes down one name per pass, taking the first child that matches; later namesakes are not tried.
// An empty path gives this transform, a missing name gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty() && at) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (const Transform* child : at->children_) {
            if (child->gameObject().name() == name) {
                next = child;
                break;
            }
        }
        at = next;
    }
    return const_cast<Transform*>(at);
}

}  // namespace engine

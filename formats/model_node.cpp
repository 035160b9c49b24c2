/*
 * Computes the box around a set of points and searches a node tree by name, recursively.
 */
#include "formats/model_node.h"

#include <glm/common.hpp>

namespace content3d {

MeshBounds BoundsOf(const std::vector<glm::vec3>& positions) {
    if (positions.empty()) {
        return {};
    }
    // Starts from a real point, not zero: for x values 2 and 5, a zero start would give a minimum
    // of 0.
    MeshBounds bounds{positions.front(), positions.front()};
    for (const glm::vec3& p : positions) {
        bounds.min = glm::min(bounds.min, p);
        bounds.max = glm::max(bounds.max, p);
    }
    return bounds;
}

const ModelNode* FindInTree(const ModelNode& root, const std::string& name) {
    if (root.name == name) {
        return &root;
    }
    for (const ModelNode& child : root.children) {
        if (const ModelNode* found = FindInTree(child, name)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace content3d

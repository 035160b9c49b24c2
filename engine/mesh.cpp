/*
 * Fits a mesh's bounding box to its vertices; call it after changing them.
 */
#include "engine/mesh.h"

namespace engine {

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds = Bounds{};
        return;
    }
    // Starting from a zero vector would wrongly pull the origin into the box.
    glm::vec3 low = vertices.front();
    glm::vec3 high = vertices.front();
    for (const glm::vec3& v : vertices) {
        low = glm::min(low, v);
        high = glm::max(high, v);
    }
    bounds.center = (low + high) * 0.5f;
    bounds.extents = (high - low) * 0.5f;
}

}  // namespace engine

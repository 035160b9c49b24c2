#pragma once
// Mesh: plain geometry data (the video quads and cylinders the app builds, the 3D models it
// loads). A value type; MeshFilter holds one on an object. Not for: drawing (that comes later).

#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};  // half the size on each axis
    glm::vec3 size() const { return extents * 2.0f; }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
};

struct Mesh {
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uv;
    std::vector<int> triangles;  // three vertex indices per triangle
    Bounds bounds;

    // Bounds of the vertices (zero bounds at the origin when there are none).
    void RecalculateBounds();
    int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
};

}  // namespace engine

// Built-in shapes face outward: every triangle winds counter-clockwise seen from outside, so
// back-face culling and ray hits against colliders work on the demo models.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "content3d/mesh_shapes.h"

namespace content3d {
namespace {

// Each shape is checked triangle by triangle against its stored normals, then against the bounds
// worked out by hand from its sizes: full lengths for the box and the cylinder's height, radii for
// the sphere and the cylinder.
TEST(MeshShapes, TrianglesWindOutwardAndBoundsFit) {
    struct Shape {
        const char* name;
        MeshData mesh;
        MeshBounds bounds;
    };
    const Shape shapes[] = {
        {"box", MakeBox({1.0f, 2.0f, 4.0f}), {{-0.5f, -1.0f, -2.0f}, {0.5f, 1.0f, 2.0f}}},
        {"sphere", MakeSphere(2.0f, 12, 8), {{-2.0f, -2.0f, -2.0f}, {2.0f, 2.0f, 2.0f}}},
        {"cylinder", MakeCylinder(1.0f, 3.0f, 16), {{-1.0f, -1.5f, -1.0f}, {1.0f, 1.5f, 1.0f}}},
    };
    for (const Shape& s : shapes) {
        const MeshData& m = s.mesh;
        ASSERT_EQ(m.indices.size() % 3, 0u) << s.name;
        ASSERT_EQ(m.normals.size(), m.positions.size()) << s.name;
        ASSERT_EQ(m.texcoords.size(), m.positions.size()) << s.name;
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const glm::vec3 a = m.positions[m.indices[t]];
            // The cross product of two edges points towards the side from which the corners run
            // counter-clockwise. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1); swapping the last
            // two gives (0,0,-1).
            const glm::vec3 face =
                glm::cross(m.positions[m.indices[t + 1]] - a, m.positions[m.indices[t + 2]] - a);
            // Strictly greater than zero, so a triangle with no area fails too.
            EXPECT_GT(glm::dot(face, m.normals[m.indices[t]]), 0.0f)
                << s.name << " triangle " << t / 3;
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(m.bounds.min[axis], s.bounds.min[axis], 1e-5f) << s.name;
            EXPECT_NEAR(m.bounds.max[axis], s.bounds.max[axis], 1e-5f) << s.name;
        }
    }
}

}  // namespace
}  // namespace content3d

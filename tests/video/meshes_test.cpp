// The cone and closed-mesh builders, checked number by number against their tables.
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "video/create_cone.h"
#include "video/create_mesh.h"

namespace {

// Builds small cones and one closed mesh, then compares chosen vertices, normals, uvs and
// triangles with values worked out from the circle formulas. A cone of n segments stores its top
// ring at 0 to n - 1 and its bottom ring at n to 2n - 1; with both sides on, the inner copy starts
// at 2n. The closed mesh stores the bottom cap, the top cap and then the side. Triangles are
// compared corner by corner in order, because the order decides which way a face looks.
constexpr float kPi = std::numbers::pi_v<float>;

void ExpectVec(glm::vec3 actual, glm::vec3 expected) {
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], 1e-5f) << "axis " << axis;
}

// Takes a triangle's number, not an index into the list: triangle 18 reads entries 54 to 56.
std::vector<int> Triangle(const engine::Mesh& mesh, int t) {
    const auto at = static_cast<std::size_t>(3 * t);
    return {mesh.triangles[at], mesh.triangles[at + 1], mesh.triangles[at + 2]};
}

engine::Mesh Cone(float top_radius, float bottom_radius, bool outside, bool inside, int n = 10) {
    CreateCone cone;
    cone.numVertices = n;
    cone.radiusTop = top_radius;
    cone.radiusBottom = bottom_radius;
    cone.length = 2;
    cone.outside = outside;
    cone.inside = inside;
    return cone.BuildMesh();
}

TEST(CreateConeMesh, StraightCylinderHasRadialNormalsAndTwoTrianglesPerSegment) {
    const engine::Mesh mesh = Cone(1, 1, true, false);
    ASSERT_EQ(mesh.vertices.size(), 20u);
    ASSERT_EQ(mesh.triangles.size(), 60u);
    // Vertex 3 of 10 sits at 108 degrees, and its u is 3/10.
    const float a3 = 2 * kPi * 3 / 10;
    ExpectVec(mesh.vertices[3], {std::cos(a3), std::sin(a3), 0});
    ExpectVec(mesh.vertices[13], {std::cos(a3), std::sin(a3), 2});
    ExpectVec(mesh.normals[3], {std::cos(a3), std::sin(a3), 0});
    EXPECT_EQ(mesh.uv[3], glm::vec2(0.3f, 1));
    EXPECT_EQ(mesh.uv[13], glm::vec2(0.3f, 0));
    EXPECT_EQ(Triangle(mesh, 0), (std::vector<int>{0, 1, 10}));
    EXPECT_EQ(Triangle(mesh, 1), (std::vector<int>{11, 10, 1}));
    EXPECT_EQ(Triangle(mesh, 18), (std::vector<int>{9, 0, 19}));  // the seam joins back to 0
    EXPECT_EQ(Triangle(mesh, 19), (std::vector<int>{10, 19, 0}));
    // Ten vertices hit 0 and 180 degrees but not 90, so x reaches 1 while y stops at sin 72, about
    // 0.951. The z extent is half the length of 2.
    ExpectVec(mesh.bounds.extents, {1, std::sin(2 * kPi * 2 / 10), 1});
}

TEST(CreateConeMesh, ApexAtTheTopUsesHalfStepNormalsAndOneTrianglePerSegment) {
    const engine::Mesh mesh = Cone(0, 1, true, false);
    ASSERT_EQ(mesh.triangles.size(), 30u);
    // The side leans by the radius difference over the length, atan(1/2) or about 26.6 degrees,
    // which tips the normals toward -z, the narrow end.
    const float slope = std::atan(1.0f / 2.0f);
    // Half a step is 18 degrees, the middle of the triangle between bottom vertices 10 and 11, so
    // each apex normal faces out from its own triangle.
    const float b0 = 2 * kPi * 0.5f / 10;
    ExpectVec(mesh.normals[0],
              {std::cos(slope) * std::cos(b0), std::cos(slope) * std::sin(b0), -std::sin(slope)});
    ExpectVec(mesh.normals[10], {std::cos(slope), 0, -std::sin(slope)});  // full-step ring
    // The ten apex vertices share one position but stay separate, since each has a different
    // normal.
    ExpectVec(mesh.vertices[4], {0, 0, 0});
    EXPECT_EQ(Triangle(mesh, 0), (std::vector<int>{10, 0, 11}));
    EXPECT_EQ(Triangle(mesh, 9), (std::vector<int>{19, 9, 10}));
}

TEST(CreateConeMesh, ApexAtTheBottomKeepsOnlyTheFirstTriangleOfEachSegment) {
    const engine::Mesh mesh = Cone(1, 0, true, false);
    // The second triangle of a segment, such as 11, 10, 1, would have two corners at the apex and
    // no area, so ten triangles with 30 indices remain.
    ASSERT_EQ(mesh.triangles.size(), 30u);
    EXPECT_EQ(Triangle(mesh, 0), (std::vector<int>{0, 1, 10}));
    EXPECT_EQ(Triangle(mesh, 9), (std::vector<int>{9, 0, 19}));
}

TEST(CreateConeMesh, BothSidesCopyTheRingsWithReversedNormalsAndWinding) {
    const engine::Mesh mesh = Cone(0.5f, 1, true, true);
    ASSERT_EQ(mesh.vertices.size(), 40u);
    ASSERT_EQ(mesh.triangles.size(), 120u);
    for (int i = 0; i < 20; ++i) {
        const auto outer = static_cast<std::size_t>(i);
        ExpectVec(mesh.vertices[outer + 20], mesh.vertices[outer]);
        ExpectVec(mesh.normals[outer + 20], -mesh.normals[outer]);
        EXPECT_EQ(mesh.uv[outer + 20], mesh.uv[outer]);
    }
    EXPECT_EQ(Triangle(mesh, 20), (std::vector<int>{21, 20, 30}));  // inside set after outside
    EXPECT_EQ(Triangle(mesh, 21), (std::vector<int>{30, 31, 21}));
    EXPECT_EQ(Triangle(mesh, 38), (std::vector<int>{20, 29, 39}));  // wraps to off, not 0
    // Each inside face winds against its outside twin: their face normals are opposite.
    const auto face = [&mesh](int t) {
        const auto tri = Triangle(mesh, t);
        const auto v = [&](int k) {
            return mesh.vertices[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])];
        };
        // The cross product of two edges gives the face normal from the winding alone, independent
        // of the stored normals.
        return glm::normalize(glm::cross(v(1) - v(0), v(2) - v(0)));
    };
    EXPECT_NEAR(glm::dot(face(0), face(20)), -1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(face(1), face(21)), -1.0f, 1e-4f);
}

TEST(CreateConeMesh, InsideAloneReversesTheNormalsInPlace) {
    const engine::Mesh outside = Cone(1, 1, true, false);
    const engine::Mesh inside = Cone(1, 1, false, true);
    ASSERT_EQ(inside.vertices.size(), 20u);
    ExpectVec(inside.normals[2], -outside.normals[2]);
    // With no outer rings to copy, the inner side starts at vertex 0 instead of 20, with the first
    // two corners swapped against the outside's 0, 1, 10.
    EXPECT_EQ(Triangle(inside, 0), (std::vector<int>{1, 0, 10}));
    EXPECT_EQ(Triangle(inside, 1), (std::vector<int>{10, 11, 1}));
}

TEST(CreateConeMesh, NoSegmentsOrNoSidesGiveAnEmptyMesh) {
    // Zero segments must return before any division by the count or any indexing into the rings.
    EXPECT_TRUE(Cone(1, 1, true, true, 0).vertices.empty());
    const engine::Mesh none = Cone(1, 1, false, false);
    EXPECT_TRUE(none.vertices.empty());
    EXPECT_TRUE(none.triangles.empty());
}

TEST(CreateMeshClosed, CapsAndSideAsTheTablesGiveThem) {
    // The second and third arguments are diameters: 4 and 2 halve to the radii 2 and 1.
    const engine::Mesh mesh = CreateMesh::BuildMesh(3, 4, 2);  // rb 2, rt 1, h 3
    // Each cap has a centre and 100 rim vertices, 202 in all, and the side has 101 pairs, another
    // 202. The 400 triangles are 100 for each cap and 200 for the side.
    ASSERT_EQ(mesh.vertices.size(), 404u);
    ASSERT_EQ(mesh.triangles.size(), 1200u);
    const float t1 = 2 * kPi / 100;
    ExpectVec(mesh.vertices[0], {0, 0, 0});
    ExpectVec(mesh.normals[0], {0, -1, 0});
    // The cap rims begin one step round, at 3.6 degrees, and their last vertex closes the circle
    // at 360. The side begins at angle 0.
    ExpectVec(mesh.vertices[1], {2 * std::cos(t1), 0, 2 * std::sin(t1)});
    EXPECT_NEAR(mesh.uv[1].x, 0.5f + 0.5f * std::cos(t1), 1e-6f);
    ExpectVec(mesh.vertices[101], {0, 3, 0});
    ExpectVec(mesh.normals[101], {0, 1, 0});
    ExpectVec(mesh.vertices[102], {std::cos(t1), 3, std::sin(t1)});
    ExpectVec(mesh.vertices[202], {1, 3, 0});
    ExpectVec(mesh.vertices[203], {2, 0, 0});
    // The side normal is purely horizontal although the radii differ, so the slope is left out
    // here, unlike in the cone builder.
    ExpectVec(mesh.normals[203], {1, 0, 0});
    EXPECT_EQ(mesh.uv[204], glm::vec2(0.01f, 1));
    // The last pair repeats the first pair's positions so that u can be 1 there and 0 at the
    // start; shared vertices could not hold both.
    ExpectVec(mesh.vertices[402], mesh.vertices[202]);
    ExpectVec(mesh.vertices[403], mesh.vertices[203]);
    EXPECT_EQ(mesh.uv[402], glm::vec2(1, 1));
    EXPECT_EQ(mesh.uv[403], glm::vec2(1, 0));

    EXPECT_EQ(Triangle(mesh, 0), (std::vector<int>{0, 1, 2}));
    // The last bottom triangle wraps from rim vertex 100 to 1, skipping the centre at 0.
    EXPECT_EQ(Triangle(mesh, 99), (std::vector<int>{0, 100, 1}));
    EXPECT_EQ(Triangle(mesh, 100), (std::vector<int>{103, 102, 101}));
    EXPECT_EQ(Triangle(mesh, 198), (std::vector<int>{201, 200, 101}));
    // The top cap wraps the same way, from 201 back to 102, with its centre 101 as the last
    // corner.
    EXPECT_EQ(Triangle(mesh, 199), (std::vector<int>{102, 201, 101}));
    EXPECT_EQ(Triangle(mesh, 200), (std::vector<int>{204, 203, 202}));
    EXPECT_EQ(Triangle(mesh, 201), (std::vector<int>{204, 205, 203}));
    // The last side segment ends on the repeated pair 402 and 403, so the side needs no wrap back
    // to 202.
    EXPECT_EQ(Triangle(mesh, 398), (std::vector<int>{402, 401, 400}));
    EXPECT_EQ(Triangle(mesh, 399), (std::vector<int>{402, 403, 401}));
    ExpectVec(mesh.bounds.center, {0, 1.5f, 0});
}

}  // namespace

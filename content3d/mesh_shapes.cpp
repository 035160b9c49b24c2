/*
 * Builds triangle meshes by pushing vertices in a fixed order and then working out the indices by
 * arithmetic on that order, so both halves of a shape must change together. Rings around the Y
 * axis repeat their first point at the end, which lets the last segment use the next vertex
 * instead of wrapping round. Triangles run counter-clockwise seen from outside. Bounds are taken
 * last, once the positions are complete.
 */
#include "content3d/mesh_shapes.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

namespace content3d {
namespace {

std::uint32_t VertexCount(const MeshData& mesh) {
    return static_cast<std::uint32_t>(mesh.positions.size());
}

void AddVertex(MeshData& mesh, glm::vec3 position, glm::vec3 normal, glm::vec2 uv) {
    mesh.positions.push_back(position);
    mesh.normals.push_back(normal);
    mesh.texcoords.push_back(uv);
}

// Two triangles a-b-c and a-c-d, counter-clockwise seen from outside.
void AddQuad(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
}

// A flat disc at height y facing up (+1) or down (-1).
void AddCap(MeshData& mesh, float radius, float y, float facing, int segments) {
    // Must be read before the centre is added, as the ring is numbered from it. With centre 8 and
    // three segments the ring is 9 to 12, and the last upward triangle is 8, 12, 11.
    const std::uint32_t centre = VertexCount(mesh);
    const glm::vec3 normal(0.0f, facing, 0.0f);
    AddVertex(mesh, {0.0f, y, 0.0f}, normal, {0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
        const float angle =
            glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
        const float x = std::cos(angle);
        const float z = std::sin(angle);
        AddVertex(mesh, {radius * x, y, radius * z}, normal, {0.5f + 0.5f * x, 0.5f + 0.5f * z});
    }
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
        const std::uint32_t a = centre + 1 + s;
        // Rising angles turn from X towards Z, which is clockwise seen from above, so the upward
        // cap swaps the two ring points.
        if (facing > 0.0f) {
            mesh.indices.insert(mesh.indices.end(), {centre, a + 1, a});
        } else {
            mesh.indices.insert(mesh.indices.end(), {centre, a, a + 1});
        }
    }
}

}  // namespace

MeshData MakeBox(glm::vec3 size) {
    MeshData mesh;
    const glm::vec3 h = size * 0.5f;
    const glm::vec3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    // On the top and bottom faces (-n.z, 0, n.x) would be zero, so u is the X axis there.
    for (const glm::vec3& n : normals) {
        // Any in-plane u works: cross(u, cross(n, u)) is n, so the corners wind outward.
        const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(-n.z, 0, n.x);
        const glm::vec3 v = glm::cross(n, u);
        const std::uint32_t first = VertexCount(mesh);
        const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const glm::vec2& c : corners) {
            // n, u and v are unit axes, so scaling by the half edges puts each corner on the box:
            // for size (2, 4, 6) the +X face starts at (1, 2, -3).
            AddVertex(mesh, h * (n + c.x * u + c.y * v), n, (c + 1.0f) * 0.5f);
        }
        AddQuad(mesh, first, first + 1, first + 2, first + 3);
    }
    mesh.bounds = BoundsOf(mesh.positions);
    return mesh;
}

MeshData MakeSphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    // A single ring would be top and bottom band at once, and the pole rules below would drop
    // every triangle.
    rings = std::max(rings, 2);
    MeshData mesh;
    for (int r = 0; r <= rings; ++r) {
        const float v = static_cast<float>(r) / static_cast<float>(rings);
        const float polar = glm::pi<float>() * v;
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / static_cast<float>(segments);
            const float azimuth = glm::two_pi<float>() * u;
            const glm::vec3 n(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                              std::sin(polar) * std::sin(azimuth));
            AddVertex(mesh, radius * n, n, {u, v});
        }
    }
    // Eight segments give rows of nine vertices. For r = 1 and s = 2, a is 11, and its quad
    // becomes 11, 12, 21 and 11, 21, 20.
    const auto row = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r) {
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
            const std::uint32_t a = r * row + s;
            // At the poles one half of the quad has no area: leave it out.
            if (r != 0) {
                mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + row + 1});
            }
            if (r + 1 != static_cast<std::uint32_t>(rings)) {
                mesh.indices.insert(mesh.indices.end(), {a, a + row + 1, a + row});
            }
        }
    }
    mesh.bounds = BoundsOf(mesh.positions);
    return mesh;
}

MeshData MakeCylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    MeshData mesh;
    const float h = height * 0.5f;
    for (int s = 0; s <= segments; ++s) {
        const float u = static_cast<float>(s) / static_cast<float>(segments);
        const float angle = glm::two_pi<float>() * u;
        const glm::vec3 n(std::cos(angle), 0.0f, std::sin(angle));
        AddVertex(mesh, {radius * n.x, -h, radius * n.z}, n, {u, 0.0f});
        AddVertex(mesh, {radius * n.x, h, radius * n.z}, n, {u, 1.0f});
    }
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
        // Each step above stored a bottom and a top vertex, so the quad goes bottom, top, next
        // top, next bottom.
        const std::uint32_t a = 2 * s;
        AddQuad(mesh, a, a + 1, a + 3, a + 2);
    }
    // The caps add their own rim vertices, because they need vertical normals where the side has
    // horizontal ones.
    AddCap(mesh, radius, h, 1.0f, segments);
    AddCap(mesh, radius, -h, -1.0f, segments);
    mesh.bounds = BoundsOf(mesh.positions);
    return mesh;
}

}  // namespace content3d

/*
 * Generates an open cone surface from two rings of vertices and puts it on an object's MeshFilter.
 * Create halves the diameters into the stored radii, and BuildMesh then reads those fields along
 * with the segment count and the side flags. BuildMesh changes no object, so the stored settings
 * alone decide its result.
 */
#include "video/create_cone.h"

#include <cmath>
#include <numbers>

#include "engine/mesh_filter.h"

engine::Ref<CreateCone> CreateCone::Instance;

namespace {

engine::MeshFilter& MeshFilterOf(engine::GameObject& obj) {
    if (auto* filter = obj.GetComponent<engine::MeshFilter>())
        return *filter;
    return obj.AddComponent<engine::MeshFilter>();
}

// Outward normal of the slanted side at angle theta.
glm::vec3 SideNormal(float slope, float theta) {
    // The radial part shrinks as the side leans and z takes up the rest, which keeps unit length:
    // radii 0 and 1 over length 1 slope by 45 degrees and give (0.707, 0, -0.707) at theta 0.
    return {std::cos(slope) * std::cos(theta), std::cos(slope) * std::sin(theta), -std::sin(slope)};
}

}  // namespace

void CreateCone::Awake() {
    Instance = *this;
}

void CreateCone::Create(engine::GameObject& obj, float height, float bottomDiameter,
                        float topDiameter) {
    obj.transform().SetLocalEulerAngles({0, 0, 0});
    radiusTop = topDiameter / 2;
    radiusBottom = bottomDiameter / 2;
    length = height;
    engine::Mesh& mesh = MeshFilterOf(obj).mesh;
    mesh = engine::Mesh{};
    mesh = BuildMesh();
    obj.transform().SetLocalEulerAngles({90, 0, 0});
}

void CreateCone::CreateC() {
    Create(gameObject(), length, radiusTop, radiusBottom);
}

engine::Mesh CreateCone::BuildMesh() const {
    engine::Mesh mesh;
    // A negative segment count becomes 0, which ends in the empty mesh below.
    const int n = std::max(numVertices, 0);
    const float rt = radiusTop;
    const float rb = radiusBottom;
    const int m = (outside ? 1 : 0) + (inside ? 1 : 0);
    // Each side holds n top vertices, then n bottom ones. With both sides on, the inner copy
    // starts at 2n because its normals differ: n = 10 gives 40 vertices, the inner ones from 20.
    const int off = outside && inside ? 2 * n : 0;
    const auto count = static_cast<std::size_t>(2 * m * n);
    mesh.vertices.assign(count, glm::vec3(0.0f));
    mesh.normals.assign(count, glm::vec3(0.0f));
    mesh.uv.assign(count, glm::vec2(0.0f));
    if (count == 0) {
        mesh.RecalculateBounds();
        return mesh;
    }
    const auto at = [](int index) { return static_cast<std::size_t>(index); };
    // atan2 equals atan((rb - rt) / L) for L > 0 and stays defined for a flat target.
    const float slope = std::atan2(rb - rt, length);
    const bool apex_top = rt == 0.0f;
    const bool apex_bottom = rb == 0.0f;
    const float two_pi = 2.0f * std::numbers::pi_v<float>;
    for (int i = 0; i < n; ++i) {
        const float a = two_pi * static_cast<float>(i) / static_cast<float>(n);
        const float b = two_pi * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        mesh.vertices[at(i)] = {rt * std::cos(a), rt * std::sin(a), 0.0f};
        mesh.vertices[at(n + i)] = {rb * std::cos(a), rb * std::sin(a), length};
        // At an apex the ring's vertices coincide but each serves one triangle, so its normal
        // takes that triangle's middle angle b: for n = 10, vertex 0 uses 18 degrees.
        mesh.normals[at(i)] = SideNormal(slope, apex_top ? b : a);
        mesh.normals[at(n + i)] = SideNormal(slope, apex_bottom ? b : a);
        const float u = static_cast<float>(i) / static_cast<float>(n);
        mesh.uv[at(i)] = {u, 1.0f};
        mesh.uv[at(n + i)] = {u, 0.0f};
        if (outside && inside) {
            mesh.vertices[at(2 * n + i)] = mesh.vertices[at(i)];
            mesh.vertices[at(3 * n + i)] = mesh.vertices[at(n + i)];
            mesh.uv[at(2 * n + i)] = mesh.uv[at(i)];
            mesh.uv[at(3 * n + i)] = mesh.uv[at(n + i)];
        }
        // With only the inside wanted, off is 0 and the normals are flipped in place.
        if (inside) {
            mesh.normals[at(off + i)] = -mesh.normals[at(i)];
            mesh.normals[at(off + n + i)] = -mesh.normals[at(n + i)];
        }
    }
    auto& tris = mesh.triangles;
    const auto add = [&tris](int p, int q, int r) { tris.insert(tris.end(), {p, q, r}); };
    if (outside) {
        for (int j = 0; j < n; ++j) {
            const int next = j == n - 1 ? 0 : j + 1;
            if (apex_top) {
                add(n + j, j, n + next);
            } else {
                add(j, next, n + j);
                // With a zero bottom radius the second triangle would have two equal corners.
                if (!apex_bottom)
                    add(n + next, n + j, next);
            }
        }
    }
    if (inside) {
        for (int k = off; k < off + n; ++k) {
            const int next = k == off + n - 1 ? off : k + 1;
            // These are the outer faces' corners in reverse winding.
            if (apex_top) {
                add(k, n + k, n + next);
            } else {
                add(next, k, n + k);
                if (!apex_bottom)
                    add(n + k, n + next, next);
            }
        }
    }
    mesh.RecalculateBounds();
    return mesh;
}

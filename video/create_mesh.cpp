/*
 * Assembles a solid truncated cone in a fixed vertex order: bottom centre and ring, top centre and
 * ring, then side columns of one top and one bottom vertex. The triangle loops address vertices by
 * those positions, so the push order and the index arithmetic must change together. Create puts
 * the result on the object's MeshFilter, while BuildMesh is static and needs no instance.
 */
#include "video/create_mesh.h"

#include <cmath>
#include <numbers>

#include "engine/mesh_filter.h"

engine::Ref<CreateMesh> CreateMesh::Instance;

void CreateMesh::Awake() {
    Instance = *this;
}

void CreateMesh::Create(engine::GameObject& obj, float height, float bottomDiameter,
                        float topDiameter) {
    auto* filter = obj.GetComponent<engine::MeshFilter>();
    if (!filter)
        filter = &obj.AddComponent<engine::MeshFilter>();
    filter->mesh = engine::Mesh{};
    filter->mesh = BuildMesh(height, bottomDiameter, topDiameter);
}

engine::Mesh CreateMesh::BuildMesh(float height, float bottomDiameter, float topDiameter) {
    constexpr int s = kSegments;
    const float rb = bottomDiameter / 2;
    const float rt = topDiameter / 2;
    const float h = height;
    const auto theta = [](int k) {
        return 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(s);
    };
    const auto cap_uv = [](float angle) {
        return glm::vec2(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle));
    };
    engine::Mesh mesh;
    const auto push = [&mesh](glm::vec3 vertex, glm::vec3 normal, glm::vec2 uv) {
        mesh.vertices.push_back(vertex);
        mesh.normals.push_back(normal);
        mesh.uv.push_back(uv);
    };
    const glm::vec3 down(0, -1, 0);
    const glm::vec3 up(0, 1, 0);
    push({0, 0, 0}, down, {0.5f, 0.5f});
    for (int k = 1; k <= s; ++k)
        push({rb * std::cos(theta(k)), 0, rb * std::sin(theta(k))}, down, cap_uv(theta(k)));
    push({0, h, 0}, up, {0.5f, 0.5f});
    for (int k = 1; k <= s; ++k)
        push({rt * std::cos(theta(k)), h, rt * std::sin(theta(k))}, up, cap_uv(theta(k)));
    // The rim points are pushed again for the side, because it needs outward normals where the
    // caps need vertical ones.
    for (int c = 0; c < s; ++c) {
        const glm::vec3 normal(std::cos(theta(c)), 0, std::sin(theta(c)));
        const float u = static_cast<float>(c) / static_cast<float>(s);
        push({rt * std::cos(theta(c)), h, rt * std::sin(theta(c))}, normal, {u, 1});
        push({rb * std::cos(theta(c)), 0, rb * std::sin(theta(c))}, normal, {u, 0});
    }
    // With s = 100 the first side column sits at 2 * s + 2 = 202 and at 203, so these literals are
    // tied to kSegments.
    push(mesh.vertices[202], mesh.normals[202], {1, 1});
    push(mesh.vertices[203], mesh.normals[203], {1, 0});

    auto& tris = mesh.triangles;
    const auto add = [&tris](int p, int q, int r) { tris.insert(tris.end(), {p, q, r}); };
    for (int k = 1; k < s; ++k)
        add(0, k, k + 1);
    add(0, s, 1);
    // The top fan winds the opposite way to the bottom one, as the two caps face opposite ways.
    for (int k = s + 2; k < 2 * s + 1; ++k)
        add(k + 1, k, s + 1);
    add(s + 2, 2 * s + 1, s + 1);
    // The last step, side = 400, joins column 400/401 to the seam copy 402/403, so no index has to
    // wrap.
    for (int side = 2 * s + 2; side <= 4 * s; side += 2) {
        add(side + 2, side + 1, side);
        add(side + 2, side + 3, side + 1);
    }
    mesh.RecalculateBounds();
    return mesh;
}

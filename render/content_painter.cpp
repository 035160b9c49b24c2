// Layer 2 of a frame: meshes by material and world-space canvases, at the tracker's poses.
#include <algorithm>
#include <string>

#include "engine/game_object.h"
#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/curved_canvas.h"
#include "render/frame_context.h"

namespace render {
namespace {

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// Expands an indexed mesh into three full vertices per triangle, since the painter draws without
// an index buffer. Indices left over after the last full triple are ignored: seven indices give
// two triangles.
std::vector<Vertex> Triangles(const engine::Mesh& mesh) {
    std::vector<Vertex> out;
    const auto count = static_cast<int>(mesh.vertices.size());
    // Normals and uvs count only when there is one per vertex. Otherwise the face normal or uv (0,
    // 0) stands in, so the lookups below stay in range.
    const bool has_normals = mesh.normals.size() == mesh.vertices.size();
    const bool has_uv = mesh.uv.size() == mesh.vertices.size();
    out.reserve(mesh.triangles.size());
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const int i[3] = {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]};
        if (std::any_of(std::begin(i), std::end(i), [count](int k) { return k < 0 || k >= count; }))
            continue;  // a broken index draws nothing rather than reading past the mesh
        const auto at = [](int k) { return static_cast<std::size_t>(k); };
        const glm::vec3 face = glm::cross(mesh.vertices[at(i[1])] - mesh.vertices[at(i[0])],
                                          mesh.vertices[at(i[2])] - mesh.vertices[at(i[0])]);
        // A triangle with no area has a zero cross product, which cannot be normalised, so it gets
        // an upward normal instead.
        const glm::vec3 flat = glm::length(face) > 0.0f ? glm::normalize(face) : glm::vec3(0, 1, 0);
        for (int k : i) {
            Vertex v;
            v.position = mesh.vertices[at(k)];
            v.normal = has_normals ? mesh.normals[at(k)] : flat;
            v.uv = has_uv ? mesh.uv[at(k)] : glm::vec2(0.0f);
            out.push_back(v);
        }
    }
    return out;
}

void DrawMesh(FrameContext& frame, const engine::GameObject& object, const glm::mat4& world) {
    const auto* filter = object.GetComponent<engine::MeshFilter>();
    const auto* renderer = object.GetComponent<engine::Renderer>();
    if (!filter || !renderer || !filter->enabled || !renderer->enabled ||
        filter->mesh.triangles.empty())
        return;
    const engine::Material& material = renderer->material;
    DrawStyle style;
    style.to_clip = frame.projection * frame.view * world;
    // The inverse transpose keeps normals perpendicular to a surface under uneven scale:
    // stretching x by 2 multiplies a normal's x by 0.5. The shader normalises the result.
    style.normal_to_world = glm::mat3(glm::transpose(glm::inverse(world)));
    style.depth_test = true;
    style.colour = material.GetColor("_Color").value_or(glm::vec4(1.0f));
    const bool chroma = Contains(material.shader, "Chroma");
    const unsigned video = frame.VideoTextureFor(object);
    const bool unlit = chroma || video || Contains(material.shader, "Unlit");
    // A video frame takes precedence; the material's own picture is looked up only when the object
    // shows no video.
    unsigned texture = video;
    if (!texture && !material.texture.empty() && frame.inputs.sprites) {
        if (const RgbaImage* picture = frame.inputs.sprites(material.texture))
            texture = frame.textures.Picture("sprite:" + material.texture, *picture, 0);
    }
    if (texture) {
        style.texture_use = TextureUse::Picture;
        style.texture = texture;
        // Only video is declared free of transparent pixels. A sprite may have some, so it keeps
        // blending.
        style.opaque_picture = video != 0;
    } else if (unlit) {
        style.colour = {0.05f, 0.05f, 0.05f, 1.0f};  // a video surface before its first frame
    }
    style.lit = !unlit;
    // Keying needs a picture. Without one, the dark placeholder colour is drawn whole.
    if (chroma && texture) {
        style.chroma_key = true;
        style.key_colour = material.GetColor("_CKCol").value_or(glm::vec4(0, 1, 0, 1));
        style.key_range = material.GetFloat("_Range").value_or(0.0f);
        style.key_hue_range = material.GetFloat("_HueRange").value_or(0.0f);
    }
    frame.painter.Draw(Triangles(filter->mesh), style);
    ++frame.stats.objects_drawn;
}

// Screen pixels per canvas unit near the canvas's centre.
float PixelsPerUnit(const FrameContext& frame, const glm::mat4& to_clip, glm::vec2 centre) {
    // Clip coordinates run from -1 to 1, two units across the screen, hence the half: on a 1000
    // pixel wide screen a step of 0.01 is 5 pixels. The floor on w avoids dividing by zero or by a
    // negative value for points at or behind the camera.
    const auto screen_point = [&](glm::vec2 p) {
        const glm::vec4 clip = to_clip * glm::vec4(p, 0.0f, 1.0f);
        const float w = std::max(clip.w, 1e-4f);
        return glm::vec2(clip.x / w, clip.y / w) * frame.screen * 0.5f;
    };
    const glm::vec2 c = screen_point(centre);
    const float along_x = glm::length(screen_point(centre + glm::vec2(1, 0)) - c);
    const float along_y = glm::length(screen_point(centre + glm::vec2(0, 1)) - c);
    // The larger axis wins, so a canvas seen at a slant keeps the detail of its less foreshortened
    // direction. The clamp bounds the scale for canvases seen edge-on or very close.
    return std::clamp(std::max(along_x, along_y), 0.01f, 4096.0f);
}

// Works out the canvas's rect, bend and pixel density, then hands its whole subtree to
// DrawCanvasTree with depth testing on, so meshes can hide it. A missing or disabled CurvedCanvas
// means a flat canvas.
void DrawWorldCanvas(FrameContext& frame, const engine::GameObject& object,
                     const glm::mat4& world) {
    const engine::ui::Rect rect = engine::ui::LocalRectOf(object, engine::ui::Rect{});
    const glm::mat4 to_clip = frame.projection * frame.view * world;
    const auto* curve = object.GetComponent<engine::ui::CurvedCanvas>();
    const float bend = curve && curve->enabled ? static_cast<float>(curve->Angle) : 0.0f;
    DrawCanvasTree(frame, object, rect, to_clip, bend, true,
                   PixelsPerUnit(frame, to_clip, rect.center()));
}

// Walks the hierarchy depth first, passing each object's world matrix to its children. Any early
// return here skips the whole subtree, not just the object.
void Visit(FrameContext& frame, const engine::GameObject& object, const glm::mat4& parent_world) {
    if (!object.activeInHierarchy() || !AnimatorShows(object))
        return;
    glm::mat4 world = parent_world * object.transform().localMatrix();
    if (frame.inputs.anchors) {
        const AnchorPose anchor = frame.inputs.anchors(object);
        if (anchor.state == AnchorState::Lost)
            return;
        // A tracked pose replaces the matrix built from the parents and the local transform, so
        // neither affects the object any more. Its children still follow it, because they receive
        // this matrix.
        if (anchor.state == AnchorState::Posed)
            world = frame.camera_world * anchor.camera_from_anchor;
    }
    // A canvas ends the walk even when it is disabled, so meshes below it are never reached from
    // here.
    if (const auto* canvas = object.GetComponent<engine::ui::Canvas>()) {
        if (canvas->enabled && canvas->renderMode == engine::ui::RenderMode::WorldSpace)
            DrawWorldCanvas(frame, object, world);
        return;  // screen canvases come with the interface layer
    }
    DrawMesh(frame, object, world);
    for (const engine::Transform* child : object.transform().children())
        Visit(frame, child->gameObject(), world);
}

}  // namespace

void DrawContent(FrameContext& frame, const engine::Scene& scene) {
    for (const engine::GameObject* root : scene.RootObjects())
        Visit(frame, *root, glm::mat4(1.0f));
}

}  // namespace render

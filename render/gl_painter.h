#pragma once
// GlPainter: the one shader program the drawing uses and the stream of triangles it feeds.
// Every draw is a list of triangles with a DrawStyle: a colour, optionally a texture (a picture,
// or a text's coverage), the chroma key (pixels near the key colour in colour or in hue become
// transparent), simple lighting for models, and rounded corners for interface rects.
//
// "_Range" is the largest RGB distance (0..sqrt 3) from the key colour that is keyed out;
// "_HueRange" the largest hue difference (0..0.5 of the colour wheel) keyed out when the
// pixel is clearly coloured (saturation and value above a third).
// Needs a current GLES 3 context from construction to destruction.

#include <map>
#include <vector>

#include <glm/glm.hpp>

namespace render {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec2 uv{0.0f};
    glm::vec3 normal{0.0f, 0.0f, -1.0f};
    glm::vec2 local{0.0f};  // place inside an interface rect, from its centre (rounded corners)
};

enum class TextureUse { None, Picture, Coverage };

struct DrawStyle {
    glm::mat4 to_clip{1.0f};
    glm::mat3 normal_to_world{1.0f};
    glm::vec4 colour{1.0f};
    TextureUse texture_use = TextureUse::None;
    unsigned texture = 0;
    bool lit = false;
    bool chroma_key = false;
    glm::vec4 key_colour{0.0f, 1.0f, 0.0f, 1.0f};
    float key_range = 0.0f;
    float key_hue_range = 0.0f;
    glm::vec2 half_size{0.0f};  // of the rect, for rounded corners
    float corner_radius = 0.0f;
    bool depth_test = false;
    // The texture has no transparent pixels (camera and video frames): with an opaque colour
    // and nothing else that makes holes, the draw skips blending.
    bool opaque_picture = false;
};

class GlPainter {
  public:
    GlPainter();
    ~GlPainter();
    GlPainter(const GlPainter&) = delete;
    GlPainter& operator=(const GlPainter&) = delete;

    // Clears colour and depth of the bound target.
    void Clear(glm::vec4 colour) const;
    // Draws triangles (three vertices each) with alpha blending.
    void Draw(const std::vector<Vertex>& triangles, const DrawStyle& style);
    int DrawCalls() const { return draw_calls_; }
    void ResetCounters() { draw_calls_ = 0; }

  private:
    struct Locations {
        int to_clip, normal_to_world, colour, texture, key_colour, key_range, key_hue_range,
            half_size, corner_radius;
    };
    struct Program {
        unsigned id = 0;
        Locations at{};
    };
    // The shader variant a style needs: texture use, chroma key, lighting, rounded corners,
    // blending, as bits.
    static int Variant(const DrawStyle& style);
    const Program& ProgramFor(int variant);

    std::map<int, Program> programs_;
    unsigned vertex_array_ = 0;
    unsigned vertex_buffer_ = 0;
    int draw_calls_ = 0;
};

}  // namespace render
